// quennet.exe end to end under wine: against simulated readers over TCP on 127.0.0.1 and over
// COM ports that lead to them (tests/windows/serial_relay.py holds the ptys behind them). The
// command table and every failure class are the Linux suite's; the program is the same but for
// platform_win32.cpp, so these cases cover what that unit does: the relay's socket pair and
// pump (with --trace, over TCP and over a serial port), Winsock's start, the exit statuses and
// a fleet. Every program start costs wine's start-up: few starts, each checked thoroughly.
#include "program.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace quennet::cli::test {
namespace {

using Json = nlohmann::json;
using testing_support::ClosedPort;

std::vector<std::string> settings_read_frames() {
  std::vector<std::string> frames;
  char text[32];
  for (int address = 176; address < 188; ++address) {
    if (address == 182) frames.push_back(with_checksum("0A FF 02 2B"));
    std::snprintf(text, sizeof text, "0A FF 03 24 %02X", address);
    frames.push_back(with_checksum(text));
  }
  return frames;
}

std::string spaced_hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char byte[4];
  for (const std::uint8_t value : bytes) {
    std::snprintf(byte, sizeof byte, "%s%02X", text.empty() ? "" : " ", value);
    text += byte;
  }
  return text;
}

class OverLink : public ::testing::TestWithParam<LinkKind> {};

TEST_P(OverLink, ReadsTheVersionAsTextAndJson) {
  SimulatedReader reader(GetParam());
  reader.sim.model().set_version({3, 7});

  const ProgramRun text = run_quennet({"--reader", reader.name(), "version"});
  const ProgramRun json = run_quennet({"--reader", reader.name(), "--json", "version"});

  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, "version: 3.7\nmajor: 3\nminor: 7\n");
  EXPECT_EQ(text.err, "");
  ASSERT_EQ(json.status, 0) << json.err;
  const Json report = Json::parse(json.out);
  EXPECT_EQ(report["ok"], true);
  EXPECT_EQ(report["result"], 0);
  EXPECT_EQ(report["values"], (Json{{"version", "3.7"}, {"major", 3}, {"minor", 7}}));
  EXPECT_EQ(reader.sim.received_frames().size(), 2u);
}

// The doctor on Windows: a serial port without the relay (late replies count as none there),
// and TCP through it.
TEST_P(OverLink, DoctorFindsTheReaderAndChecksItsSettings) {
  SimulatedReader reader(GetParam());
  sim::NetworkBlock block = reader.sim.model().network_block();
  block.gateway = {10, 9, 8, 7};
  reader.sim.model().set_network_block(block);

  const ProgramRun run = run_quennet({"--json", "doctor", "--reader", reader.name(), "--exchanges", "3"});

  EXPECT_EQ(run.status, 7) << run.err;
  const Json report = Json::parse(run.out);
  EXPECT_EQ(report["found"], true);
  EXPECT_EQ(report["exchanges"]["answered"], 3);
  EXPECT_EQ(report["findings"][0]["id"], "gateway_outside_subnet");
  if (GetParam() == LinkKind::Pty) {
    EXPECT_EQ(report["link"]["speed"], 115200);
  }
}

// Thirteen exchanges through the relay: each frame traced once in each direction, and passed
// on to the reader byte for byte.
TEST_P(OverLink, TraceShowsEveryFrameOfASettingsReadBothWays) {
  SimulatedReader reader(GetParam());

  const ProgramRun run = run_quennet({"--reader", reader.name(), "--trace", "--json", "settings", "get"});

  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> expected = settings_read_frames();
  EXPECT_EQ(traced(run.err, "sent"), expected);
  std::vector<std::string> arrived;
  for (const auto& frame : reader.sim.received_frames()) arrived.push_back(spaced_hex(frame));
  EXPECT_EQ(arrived, expected);
  const std::vector<std::string> replies = traced(run.err, "received");
  ASSERT_EQ(replies.size(), expected.size()) << run.err;
  EXPECT_EQ(replies[6], "0B FF 10 00 C0 A8 01 C8 FF FF FF 00 C0 A8 01 01 0F A1 9E");
  const Json report = Json::parse(run.out);
  EXPECT_EQ(report["values"]["mac"], "02514E000001");
  EXPECT_EQ(report["values"]["dest_port"], 6000);
}

INSTANTIATE_TEST_SUITE_P(Windows, OverLink, ::testing::Values(LinkKind::Tcp, LinkKind::Pty),
                         [](const auto& suite_param) { return link_name(suite_param.param); });

// ---- Failures -------------------------------------------------------------------------------

struct FailureCase {
  const char* label;
  LinkKind kind;
  const char* fault;  // the simulator's fault rule; nullptr: no reader at the name at all
  bool trace;
  int status;
  const char* words;  // in the message on stderr
  std::chrono::milliseconds waits_at_least{0};
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.label; }

class Failure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failure, ExitsWithItsStatusAndSaysWhy) {
  const FailureCase& failure = GetParam();
  ClosedPort closed;
  std::optional<SimulatedReader> reader;
  std::string name = failure.kind == LinkKind::Tcp ? "tcp:127.0.0.1:" + std::to_string(closed.port()) : "serial:COM250";
  if (failure.fault != nullptr) {
    reader.emplace(failure.kind);
    reader->sim.set_fault(sim::parse_fault_rule(failure.fault));
    name = reader->name();
  }
  std::vector<std::string> args = {"--reader", name, "version"};
  if (failure.trace) args.insert(args.begin(), "--trace");

  const auto started = std::chrono::steady_clock::now();
  const ProgramRun run = run_quennet(args);
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(run.status, failure.status);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(failure.words), std::string::npos) << run.err;
  EXPECT_GE(took, failure.waits_at_least);
  if (failure.trace && failure.fault != nullptr) {
    EXPECT_EQ(traced(run.err, "sent"), std::vector<std::string>{with_checksum("0A FF 02 22")});
  }
}

// A traced serial exchange waits with the TCP link's time-out: the library sees the relay's
// socket pair, not the port.
constexpr std::chrono::milliseconds kTcpTimeout{2000};

INSTANTIATE_TEST_SUITE_P(
    Windows, Failure,
    ::testing::Values(
        FailureCase{"TcpSilent", LinkKind::Tcp, "all:silent", false, 4, "the reader did not answer", kTcpTimeout},
        FailureCase{"TcpRefusingTraced", LinkKind::Tcp, "all:status=5", true, 5, "refused the command"},
        FailureCase{"TcpClosedPort", LinkKind::Tcp, nullptr, false, 3, "connection failed"},
        FailureCase{"SerialSilentTraced", LinkKind::Pty, "all:silent", true, 4, "the reader did not answer",
                    kTcpTimeout},
        FailureCase{"SerialRefusing", LinkKind::Pty, "all:status=5", false, 5, "refused the command"},
        FailureCase{"NoSuchComPort", LinkKind::Pty, nullptr, false, 3, "cannot be opened"}),
    [](const auto& suite_param) { return std::string(suite_param.param.label); });

TEST(BadArgument, IsRefusedWithStatus2AndNothingSent) {
  SimulatedReader reader(LinkKind::Tcp);

  const ProgramRun run = run_quennet({"--reader", reader.name(), "--addr", "256", "version"});

  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--addr"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Nothing was sent."), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(reader.sim.received_frames().empty());
}

// ---- Fleet ----------------------------------------------------------------------------------

TEST(Fleet, ReportsEveryReaderOnceOverBothLinksWithASummary) {
  SimulatedReader first(LinkKind::Tcp);
  SimulatedReader second(LinkKind::Tcp);
  SimulatedReader serial(LinkKind::Pty);
  SimulatedReader quiet(LinkKind::Tcp);
  ClosedPort closed;
  second.sim.model().set_version({2, 5});
  serial.sim.model().set_version({4, 1});
  quiet.sim.set_fault(sim::parse_fault_rule("all:silent"));
  const TempFile inventory("# five readers\n"
                           "a," + first.name() + "\n"
                           "b," + second.name() + ",255\n"
                           "c," + serial.name() + "\n"
                           "d," + quiet.name() + "\n"
                           "e,tcp:127.0.0.1:" + std::to_string(closed.port()) + "\n");

  const ProgramRun run = run_quennet({"fleet", "--inventory", inventory.path(), "--jobs", "3", "--trace", "--json",
                                      "version"});

  EXPECT_EQ(run.status, 1) << run.err;
  std::map<std::string, Json> by_name;
  Json summary;
  for (const std::string& line : lines_of(run.out)) {
    const Json json = Json::parse(line);
    if (json.contains("summary")) {
      summary = json["summary"];
    } else {
      EXPECT_TRUE(by_name.emplace(json["name"], json).second) << "reported twice: " << line;
    }
  }
  ASSERT_EQ(by_name.size(), 5u) << run.out;
  EXPECT_EQ(by_name["a"]["values"]["version"], "1.2");
  EXPECT_EQ(by_name["b"]["values"]["version"], "2.5");
  EXPECT_EQ(by_name["c"]["values"]["version"], "4.1");
  EXPECT_EQ(by_name["d"]["failure"], "no_answer");
  EXPECT_EQ(by_name["e"]["failure"], "open_failed");
  EXPECT_EQ(summary, (Json{{"readers", 5}, {"ok", 3}, {"failed", 2}, {"no_answer", 1}, {"open_failed", 1}}));
  // Each reader that was reached traced its own exchange, under its name.
  for (const char* name : {"a", "b", "c", "d"})
    EXPECT_NE(run.err.find(std::string(" ") + name + " sent 0A FF 02 22 D3"), std::string::npos) << name << "\n"
                                                                                                  << run.err;
  for (const char* name : {"a", "b", "c"})
    EXPECT_NE(run.err.find(std::string(" ") + name + " received 0B FF 04 00"), std::string::npos) << name;
}

}  // namespace
}  // namespace quennet::cli::test
