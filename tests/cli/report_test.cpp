// What the program says when something goes wrong: a refusal with the reader's status byte,
// the reply `raw` got whatever became of it, what opening a link tried, and output that could
// not be written.
#include "program.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace quennet::cli::test {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Checks what the program reports when a command fails, by running it against a simulated reader
// and comparing exit status, error text and JSON. Most tests set a fault on the reader first, then
// run the program and search its output for fixed phrases. A fault stays set between runs, so a
// text run and a JSON run of one test meet the same failure. The tests of links that do not open
// and of output that cannot be written set no fault: there the cause lies in the reader name or in
// standard output.
sim::Fault refusing(std::uint8_t status) {
  sim::Fault fault;
  fault.status = status;
  return fault;
}

// Leaves the fault's status alone, so the reply still says 0 and only its last byte is wrong.
sim::Fault bad_checksum() {
  sim::Fault fault;
  fault.bad_checksum = true;
  return fault;
}

class Refusal : public ::testing::TestWithParam<LinkKind> {};

TEST_P(Refusal, NamesTheReadersStatusByteInTextAndJson) {
  SimulatedReader reader(GetParam());
  // With std::nullopt the fault is tied to no one command, so it meets whatever `settings get`
  // sends first.
  reader.sim.set_fault(std::nullopt, refusing(0x05));

  const ProgramRun text = run_quennet({"--reader", reader.name(), "settings", "get"});
  const ProgramRun json = run_quennet({"--reader", reader.name(), "--json", "settings", "get"});

  // This 5 is the program's exit status and only happens to equal the reader's byte: a bad
  // checksum also exits with 5.
  EXPECT_EQ(text.status, 5);
  EXPECT_NE(text.err.find("the reader refused the command with status 0x05 (MAC read"), std::string::npos)
      << text.err;
  EXPECT_EQ(json.status, 5);
  const Json report = Json::parse(json.out);
  EXPECT_EQ(report["reply_status"], 5);
  // Two hex digits make a byte, so digits 6 and 7 are the fourth byte, after header, address and
  // length: the status.
  EXPECT_EQ(report["reply"].get<std::string>().substr(0, 8).substr(6), "05") << report.dump();
  EXPECT_NE(report["error"].get<std::string>().find("status 0x05"), std::string::npos);
}

TEST_P(Refusal, ABadChecksumIsNoRefusal) {
  SimulatedReader reader(GetParam());
  reader.sim.set_fault(std::nullopt, bad_checksum());
  const ProgramRun json = run_quennet({"--reader", reader.name(), "--json", "version"});
  EXPECT_EQ(json.status, 5);
  const Json report = Json::parse(json.out);
  // The key is left out altogether, so a script can tell a damaged reply from a refusal although
  // both exit with 5.
  EXPECT_FALSE(report.contains("reply_status")) << report.dump();
  EXPECT_EQ(report["error"].get<std::string>().find("refused the command with"), std::string::npos);
}

// Runs both tests once over TCP and once over a pty, with the link's name ending the test's name.
INSTANTIATE_TEST_SUITE_P(Cli, Refusal, ::testing::Values(LinkKind::Tcp, LinkKind::Pty),
                         [](const auto& kind) { return link_name(kind.param); });

struct RawCase {
  const char* label;
  // Empty leaves the reader answering as usual.
  std::optional<sim::Fault> fault;
  // The program's exit status, not the reader's: BadChecksum expects 5 here and "0" in
  // reply_status.
  int status;
  std::string reply_start;  // the reply line's first bytes: header, address, length, status
  std::string reply_status;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of RawCase.
void PrintTo(const RawCase& raw, std::ostream* out) { *out << raw.label; }

class RawReply : public ::testing::TestWithParam<RawCase> {};

// Without --trace, `raw` shows the reply it got: taken, refused, or with a wrong checksum.
TEST_P(RawReply, ShowsTheReplyItGot) {
  const RawCase& raw = GetParam();
  for (LinkKind kind : {LinkKind::Tcp, LinkKind::Pty}) {
    SimulatedReader reader(kind);
    if (raw.fault) reader.sim.set_fault(std::nullopt, *raw.fault);
    const ProgramRun run = run_quennet({"--reader", reader.name(), "raw", "0AFF0222"});
    EXPECT_EQ(run.status, raw.status) << link_name(kind) << run.err;
    // The command is typed without its checksum and the program adds it: 0A+FF+02+22 is 12D, and
    // 100 less the low byte 2D gives D3.
    EXPECT_NE(run.out.find("sent: 0AFF0222D3\nreply: " + raw.reply_start), std::string::npos)
        << link_name(kind) << run.out;
    // The line end is part of the match, so an expected 5 cannot be met by a longer number such as
    // 50.
    EXPECT_NE(run.out.find("status: " + raw.reply_status + "\n"), std::string::npos) << link_name(kind) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, RawReply,
                         ::testing::Values(RawCase{"Taken", std::nullopt, 0, "0BFF0400", "0"},
                                           RawCase{"Refused", refusing(0x05), 5, "0BFF", "5"},
                                           RawCase{"BadChecksum", bad_checksum(), 5, "0BFF0400", "0"}),
                         [](const auto& raw) { return std::string(raw.param.label); });

// A folder of its own for the user's port links, removed at the end of the test.
class PortsFolder {
 public:
  PortsFolder() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/quennet-cli-ports-XXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = name;
    fs::create_directories(root_ / "quennet" / "ports");
  }
  ~PortsFolder() {
    // With an error code remove_all does not throw for a file system error, which in a destructor
    // would end the test program.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string env() const { return "XDG_CONFIG_HOME=" + root_.string(); }
  fs::path link(const std::string& name, const std::string& target) const {
    const fs::path at = root_ / "quennet" / "ports" / name;
    // The target need not exist, which lets a test make a link that leads nowhere.
    fs::create_symlink(target, at);
    return at;
  }

 private:
  fs::path root_;
};

TEST(OpenFailure, NamesWhatWasTried) {
  // Must outlive the runs below, since its destructor removes the link that com5 is looked up
  // through.
  const PortsFolder folder;
  const fs::path link = folder.link("com5", "/nonexistent/ttyQ5");
  const testing_support::ClosedPort closed;
  const std::string closed_name = "tcp:127.0.0.1:" + std::to_string(closed.port());
  // Each expected text stops after the colon and space, because what follows is the reason for the
  // failure and may differ between systems. The device paths must not exist on the machine that
  // runs the test.
  const struct {
    std::string reader;
    std::string said;
  } cases[] = {
      {"serial:COM77", "(opening /dev/ttyACM12: "},
      {"serial:com5", "(opening " + link.string() + " (a link to /nonexistent/ttyQ5): "},
      {"serial:COM700", "(opening COM700, which names no serial device here: "},
      {"serial:/nonexistent/ttyQ9", "(opening /nonexistent/ttyQ9: "},
      {closed_name, "(connecting to 127.0.0.1:" + std::to_string(closed.port()) + ": "},
  };
  for (const auto& open : cases) {
    const ProgramRun run = run_quennet({"--reader", open.reader, "--json", "version"}, Stdout::Pipe, {folder.env()});
    EXPECT_EQ(run.status, 3) << open.reader;
    EXPECT_NE(run.err.find(open.said), std::string::npos) << open.reader << ": " << run.err;
    EXPECT_NE(Json::parse(run.out)["error"].get<std::string>().find(open.said), std::string::npos) << run.out;
  }
}

// Output that cannot be written is a failure of its own, whatever the command did.
TEST(OutputFailure, HasItsOwnExitStatusAndAMessage) {
  SimulatedReader reader(LinkKind::Tcp);
  const TempFile inventory("a," + reader.name() + "\n");
  // Mixes commands that talk to a reader with ones that need none, in text and in JSON, so that
  // the several ways of printing are all met with a full output.
  const std::vector<std::vector<std::string>> commands = {
      {"--version"},
      {"--help"},
      {"--reader", reader.name(), "version"},
      {"--reader", reader.name(), "--json", "settings", "get"},
      {"fleet", "--inventory", inventory.path(), "version"},
      {"ports", "--json"},
  };
  for (const auto& args : commands) {
    const ProgramRun run = run_quennet(args, Stdout::Full);
    EXPECT_EQ(run.status, 74) << args.front() << " " << args.back() << ": " << run.err;
    EXPECT_NE(run.err.find("quennet: cannot write the output"), std::string::npos)
        << run.err;
  }
  // The commands ran all the same: the output was what failed.
  EXPECT_FALSE(reader.sim.received_frames().empty());
}

TEST(SettingsNotTaken, NamesTheValueWrittenAndTheValueReadBack) {
  SimulatedReader reader(LinkKind::Tcp);
  // The reader acknowledges the block but reads back its old one.
  sim::Fault stale;
  // The third byte, 0x10, counts the 16 bytes after it: status, 14 of data and the checksum. The
  // data are address, mask, gateway and value16, the last with its high byte first: 0x0F 0xA1 is
  // 4001.
  stale.reply = {0x0B, 0xFF, 0x10, 0x00, 192, 168, 1, 200, 255, 255, 255, 0, 192, 168, 1, 1, 0x0F, 0xA1, 0x00};
  unsigned sum = 0;
  for (std::size_t at = 0; at + 1 < stale.reply->size(); ++at) sum += (*stale.reply)[at];
  // Makes all the bytes add up to a multiple of 256, so that the reply is taken as sound. Here the
  // sum is 2146, or 0x862, and the last byte becomes 0x100 - 0x62 = 0x9E.
  stale.reply->back() = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
  // Only reads of the network block are answered with the old values. The destination is read back
  // truly, so dest_port is not among the differences.
  reader.sim.set_fault(sim::command::kGetNetworkBlock, stale);
  const std::vector<std::string> args = {"--reader", reader.name(), "settings", "set", "--gateway", "10.0.0.1",
                                         "--value16", "7", "--dest-port", "5000"};

  const ProgramRun text = run_quennet(args);
  std::vector<std::string> json_args = args;
  // Puts --json after the reader's name and before `settings`, where the program's general options
  // go.
  json_args.insert(json_args.begin() + 2, "--json");
  const ProgramRun json = run_quennet(json_args);

  EXPECT_EQ(text.status, 6) << text.err;
  EXPECT_NE(text.err.find("differ from those written: gateway written 10.0.0.1, read back 192.168.1.1; "
                          "value16 written 7, read back 4001\n"),
            std::string::npos)
      << text.err;
  EXPECT_EQ(json.status, 6);
  const Json report = Json::parse(json.out);
  EXPECT_EQ(report["failure"], "not_taken");
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(report["not_taken"], (Json::array({{{"field", "gateway"}, {"written", "10.0.0.1"}, {"read", "192.168.1.1"}},
                                               {{"field", "value16"}, {"written", 7}, {"read", 4001}}})));
  EXPECT_EQ(report["values"]["dest_port"], 5000);
}

}  // namespace
}  // namespace quennet::cli::test
