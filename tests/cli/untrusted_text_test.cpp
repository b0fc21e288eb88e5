// What the program is handed but did not choose: names that are not UTF-8 or that hold
// terminal controls, inventories from a named pipe, a settings write the reader stops
// answering part way, and a fleet dry run that plans each distinct set of frames once.
#include "program.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <thread>

namespace quennet::cli::test {
namespace {

using Json = nlohmann::json;

const std::string kReplacement = "\xEF\xBF\xBD";

// Neither the bytes that were not UTF-8 nor a control character got through as they were.
void expect_clean(const std::string& text) {
  for (const char c : {'\xFF', '\x1B', '\r', '\x07'})
    EXPECT_EQ(text.find(c), std::string::npos) << "byte " << int(static_cast<unsigned char>(c)) << " in " << text;
}

TEST(UntrustedNames, AFleetShowsEveryNameSafelyInJsonAndText) {
  SimulatedReader reader(LinkKind::Tcp);
  const std::map<std::string, std::string> shown = {
      {std::string("bad\xFF"), "bad" + kReplacement},
      {"clear\x1B[2J", "clear\\x1B[2J"},
      {"back\rover", "back\\x0Dover"},
      {"bell\x07", "bell\\x07"},
      {"T\xC3\xBCr", "T\xC3\xBCr"},
  };
  std::string text;
  // Quoted, as a spreadsheet writes a cell that holds a line end (the bare CR).
  for (const auto& [name, unused] : shown) text += "\"" + name + "\"," + reader.name() + "\n";
  const TempFile inventory(text);

  const ProgramRun json = run_quennet({"fleet", "--inventory", inventory.path(), "--json", "--jobs", "1", "version"});
  ASSERT_EQ(json.status, 0) << json.err;
  std::vector<std::string> names;
  for (const std::string& line : lines_of(json.out)) {
    const Json report = Json::parse(line);  // throws on a line that is not UTF-8 JSON
    if (report.contains("name")) names.push_back(report["name"]);
  }
  std::vector<std::string> decoded;
  for (const auto& [name, unused] : shown) {
    // JSON escapes the controls itself; only the bad byte is replaced.
    std::string expected = name;
    if (expected.back() == '\xFF') expected = "bad" + kReplacement;
    decoded.push_back(expected);
  }
  EXPECT_EQ(names, decoded);
  expect_clean(json.out);

  const ProgramRun plain = run_quennet({"fleet", "--inventory", inventory.path(), "--jobs", "1", "version"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const auto& [unused, visible] : shown)
    EXPECT_NE(plain.out.find(visible + ": ok version=1.2"), std::string::npos) << visible << " in\n" << plain.out;
  expect_clean(plain.out);
}

TEST(UntrustedNames, ASingleReaderWithABadDeviceNameFailsToOpenAndSaysSo) {
  const std::string device = "serial:/dev/quennet-no-such-tty\xFF\x1B[31m";
  const ProgramRun json = run_quennet({"--reader", device, "--json", "version"});
  EXPECT_EQ(json.status, 3) << json.err;
  const Json report = Json::parse(json.out);
  EXPECT_EQ(report["reader"], "serial:/dev/quennet-no-such-tty" + kReplacement + "\x1B[31m@115200");
  EXPECT_EQ(report["failure"], "open_failed");
  expect_clean(json.out);

  const ProgramRun plain = run_quennet({"--reader", device, "version"});
  EXPECT_EQ(plain.status, 3);
  EXPECT_NE(plain.err.find("no-such-tty" + kReplacement + "\\x1B[31m@115200: version:"), std::string::npos)
      << plain.err;
  expect_clean(plain.err);
}

TEST(InventoryFromAPipe, IsReadAsItsWriterWritesIt) {
  SimulatedReader reader(LinkKind::Tcp);
  const std::string fifo =
      (std::filesystem::temp_directory_path() / ("quennet-cli-fifo-" + std::to_string(::getpid()))).string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The writer's open waits for the program to open the pipe, as with <(...) in bash.
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const std::string lines = "a," + reader.name() + "\nb," + reader.name() + "\n";
    EXPECT_EQ(::write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ::close(fd);
  });

  const ProgramRun run = run_quennet({"fleet", "--inventory", fifo, "--jobs", "1", "version"});

  // Should the program not have opened the pipe, this lets the writer's open return.
  const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  if (release >= 0) ::close(release);
  std::filesystem::remove(fifo);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("summary: 2 readers, 2 ok, 0 failed"), std::string::npos) << run.out;
}

struct CutOffWrite {
  const char* label;
  std::uint8_t code;     // the command the reader stops answering
  std::size_t answered;  // frames of it the reader confirms before it goes silent
  std::vector<std::string> args;
  Json partial;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> memory;  // parameter memory afterwards
};

void PrintTo(const CutOffWrite& c, std::ostream* out) { *out << c.label; }

class SettingsCutOff : public ::testing::TestWithParam<CutOffWrite> {};

TEST_P(SettingsCutOff, SaysWhatWentThroughAndTheSameCommandFinishesIt) {
  const CutOffWrite& cut = GetParam();
  SimulatedReader reader(LinkKind::Tcp);
  // The destination before: 10.0.0.9 port 5000 (kept least significant byte first).
  const std::uint8_t destination[] = {0x0A, 0x00, 0x00, 0x09, 0x88, 0x13};
  for (std::uint8_t at = 0; at < 6; ++at) reader.sim.model().set_parameter(182 + at, destination[at]);
  sim::Fault fault;
  fault.silent_after = cut.answered;
  reader.sim.set_fault(cut.code, fault);
  std::vector<std::string> args = {"--reader", reader.name(), "--json", "settings", "set"};
  args.insert(args.end(), cut.args.begin(), cut.args.end());

  const ProgramRun run = run_quennet(args);

  EXPECT_EQ(run.status, 4) << run.err;
  const Json report = Json::parse(run.out);
  EXPECT_EQ(report["partial"], cut.partial) << report.dump(2);
  const std::string written = cut.partial["written"].empty() ? "nothing" : cut.partial["written"][0].get<std::string>();
  EXPECT_NE(run.err.find("written: " + written), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("run the same command again"), std::string::npos) << run.err;
  for (const auto& [address, value] : cut.memory)
    EXPECT_EQ(reader.sim.model().parameter(address), value) << "parameter " << int(address);

  reader.sim.clear_faults();
  const ProgramRun again = run_quennet(args);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_FALSE(Json::parse(again.out).contains("partial"));
}

const Json kRecover = "run the same command again";

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsCutOff,
    ::testing::Values(
        // The reader took the fourth byte without confirming it: "taken or not" says so.
        CutOffWrite{"InTheMac", sim::command::kWriteParameter, 3, {"--mac", "112233445566"},
                    Json{{"written", {"mac bytes 1-3 (11 22 33)"}},
                         {"unconfirmed", {"mac byte 4 (44)"}},
                         {"not_sent", {"mac bytes 5-6 (55 66)"}},
                         {"reader_holds", {{"mac", "11 22 33 ?? ?? ??"}}},
                         {"recover", kRecover}},
                    {{176, 0x11}, {178, 0x33}, {179, 0x44}}},
        CutOffWrite{"InTheDestination", sim::command::kWriteParameter, 8,
                    {"--mac", "112233445566", "--gateway", "192.0.2.1", "--dest-ip", "192.0.2.20"},
                    Json{{"written", {"mac bytes 1-6 (11 22 33 44 55 66)", "network block", "destination bytes 1-2 (C0 00)"}},
                         {"unconfirmed", {"destination byte 3 (02)"}},
                         {"not_sent", {"destination bytes 4-6 (14 88 13)"}},
                         {"reader_holds",
                          {{"mac", "11 22 33 44 55 66"}, {"network block", "as written"}, {"destination", "C0 00 ?? ?? ?? ??"}}},
                         {"recover", kRecover}},
                    {{181, 0x66}, {182, 0xC0}, {184, 0x02}, {185, 0x09}}},
        CutOffWrite{"AtTheNetworkBlock", sim::command::kSetNetworkBlock, 0, {"--gateway", "192.0.2.1", "--dest-port", "5001"},
                    Json{{"written", Json::array()},
                         {"unconfirmed", {"network block"}},
                         {"not_sent", {"destination bytes 1-6 (0A 00 00 09 89 13)"}},
                         {"reader_holds", {{"network block", "??"}}},
                         {"recover", kRecover}},
                    {{186, 0x88}}}),
    [](const auto& suite_param) { return std::string(suite_param.param.label); });

TEST(FleetDryRun, PlansEachAddressAndValuesOnceAndGivesEachReaderItsOwn) {
  // No reader is reached: the names need not lead anywhere.
  // e's change reads the network block and the destination, and writes the MAC, the block and
  // the destination: every exchange a settings write makes.
  const TempFile inventory(
      "name,reader,addr,dest-port,mac,gateway\n"
      "a,tcp:127.0.0.1:1,1,5000,,\n"
      "b,serial:/dev/quennet-none,1,5000,,\n"
      "c,tcp:127.0.0.1:2,2,5000,,\n"
      "d,tcp:127.0.0.1:3,1,5001,,\n"
      "e,tcp:127.0.0.1:4,7,,02:00:00:00:00:07,192.0.2.1\n");
  const ProgramRun run =
      run_quennet({"fleet", "--inventory", inventory.path(), "--dry-run", "--json", "settings", "set", "--dest-ip", "192.0.2.20"});
  ASSERT_EQ(run.status, 0) << run.err;
  // No reader is read, so the check sees the values given only; the output says so.
  EXPECT_NE(run.err.find("dry run: no reader is read, so the settings check sees the values given only"),
            std::string::npos)
      << run.err;
  std::map<std::string, Json> frames;
  for (const std::string& line : lines_of(run.out)) {
    const Json report = Json::parse(line);
    if (report.contains("name")) frames[report["name"]] = report["frames"];
  }
  ASSERT_EQ(frames.size(), 5u) << run.out;

  // Each reader's frames are those a single reader's dry run gives for its address and values.
  const auto single = [](const std::string& addr, const std::string& port) {
    const ProgramRun one = run_quennet({"--reader", "tcp:127.0.0.1:1", "--addr", addr, "--dry-run", "--json", "settings",
                                        "set", "--dest-ip", "192.0.2.20", "--dest-port", port});
    EXPECT_EQ(one.status, 0) << one.err;
    return Json::parse(one.out)["frames"];
  };
  EXPECT_EQ(frames["a"], single("1", "5000"));
  EXPECT_EQ(frames["b"], frames["a"]);
  EXPECT_EQ(frames["c"], single("2", "5000"));
  EXPECT_EQ(frames["d"], single("1", "5001"));
  const ProgramRun whole =
      run_quennet({"--reader", "tcp:127.0.0.1:1", "--addr", "7", "--dry-run", "--json", "settings", "set", "--dest-ip",
                   "192.0.2.20", "--mac", "02:00:00:00:00:07", "--gateway", "192.0.2.1"});
  EXPECT_EQ(frames["e"], Json::parse(whole.out)["frames"]) << whole.err;
  EXPECT_EQ(frames["e"].size(), 1u + 6 + 6 + 1 + 6 + 6 + 1 + 6) << frames["e"].dump();
  EXPECT_NE(frames["a"], frames["c"]);
  EXPECT_NE(frames["a"], frames["d"]);
}

}  // namespace
}  // namespace quennet::cli::test
