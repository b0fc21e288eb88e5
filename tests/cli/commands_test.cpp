// The command table end to end: each command run by the program against a simulated reader
// over TCP and over a pty, with --trace and --json; its frames on the wire, its decoded values
// and what it did to the reader.
#include "program.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace quennet::cli::test {
namespace {

using Json = nlohmann::json;
using sim::ReaderModel;

// Filled by position, so a case that needs only `check` has to write {} for `values` and `setup`
// before it. A case that stops after `frames` checks just the traffic and the success of the run.
struct CommandCase {
  const char* label;
  std::vector<std::string> args;
  // The frames sent, in order (without their checksums: the test adds them).
  std::vector<std::string> frames;
  // Values the JSON report must hold (a subset of "values").
  Json values = Json::object();
  // Runs on the reader's model before the program starts, to give it values that differ from its
  // defaults; an empty function is skipped.
  std::function<void(ReaderModel&)> setup{};
  // Runs after the program has ended and gets the model as const: it can look at what the command
  // left behind but not alter it.
  std::function<void(const ReaderModel&)> check{};
};

// Keeps failure output to the label; the struct holds functions and JSON that would print as
// noise.
void PrintTo(const CommandCase& command, std::ostream* out) { *out << command.label; }

// Each memory byte holds its own address, so the expected data can be read off the request: four
// bytes from address 16 are 10 11 12 13. The id bytes differ from one another too, so a reply that
// took the wrong ones would show.
sim::Tag tag_with_memory() {
  sim::Tag tag;
  tag.id = {1, 2, 3, 4, 5, 6, 7, 8};
  // The cast keeps the low eight bits, so the pattern would start again at 0 after address 255.
  for (std::size_t at = 0; at < tag.memory.size(); ++at) tag.memory[at] = static_cast<std::uint8_t>(at);
  return tag;
}

// The field holds this tag alone, in place of the reader's default tags.
void field_of_one(ReaderModel& m) {
  // Without this the default tags would stay in the field beside the new one, and the single
  // record and the tags().at(0) that the cases rely on would no longer be certain.
  m.clear_tags();
  m.add_tag(tag_with_memory());
}

// Reads go out one parameter byte to a frame, so a block of `count` bytes is expected as `count`
// frames: repeat_reads(176, 2) gives 0A FF 03 24 B0 and 0A FF 03 24 B1.
std::vector<std::string> repeat_reads(int first, int count) {
  std::vector<std::string> frames;
  char text[32];
  for (int at = 0; at < count; ++at) {
    // The mask wraps the address as the reader's one-byte address does, 255 being followed by 0,
    // and holds the text to two digits.
    std::snprintf(text, sizeof text, "0A FF 03 24 %02X", (first + at) & 0xFF);
    frames.emplace_back(text);
  }
  return frames;
}

// The expected traffic of a full settings read, 13 frames: parameters 176 to 181 (the MAC
// address), the network block, then 182 to 187 (the destination's address and port). The order
// matters, since the test compares the whole sequence.
std::vector<std::string> settings_reads() {
  std::vector<std::string> frames = repeat_reads(176, 6);
  frames.emplace_back("0A FF 02 2B");
  for (const std::string& frame : repeat_reads(182, 6)) frames.push_back(frame);
  return frames;
}

// A function and not a constant, because the frames of some rows are put together from the helpers
// above before the table is built.
std::vector<CommandCase> command_cases() {
  std::vector<std::string> settings_set_frames;
  // One write for each byte of 00e04c554800, first byte at B0 (176), last at B5 (181).
  const char* mac_writes[] = {"0A FF 04 23 B0 00", "0A FF 04 23 B1 E0", "0A FF 04 23 B2 4C",
                              "0A FF 04 23 B3 55", "0A FF 04 23 B4 48", "0A FF 04 23 B5 00"};
  const char* destination_writes[] = {"0A FF 04 23 B6 C0", "0A FF 04 23 B7 A8", "0A FF 04 23 B8 01",
                                      "0A FF 04 23 B9 32", "0A FF 04 23 BA 2C", "0A FF 04 23 BB 01"};
  // The destination is checked against the reader's subnet: the network block is read first.
  settings_set_frames.emplace_back("0A FF 02 2B");
  // MAC before destination, although both come from a single command: a program that wrote the
  // same bytes in another order would fail the comparison.
  for (const char* frame : mac_writes) settings_set_frames.emplace_back(frame);
  for (const char* frame : destination_writes) settings_set_frames.emplace_back(frame);
  // After its 12 writes the command reads everything back, which is where the values in its report
  // come from; with the network block at the start that makes 26 frames.
  for (const std::string& frame : settings_reads()) settings_set_frames.push_back(frame);

  // In a frame the third byte counts what follows it, checksum included: 0A FF 02 22 has a command
  // and a checksum after the 02, and the network write has 10 (16) for one command byte, 14 of
  // data and the checksum. The 16-bit value in that write goes high byte first, 100 as 00 64, the
  // opposite of the destination port in the parameters.
  return {
      {"Version", {"version"}, {"0A FF 02 22"}, {{"version", "1.2"}, {"major", 1}, {"minor", 2}}},
      {"Reset", {"reset"}, {"0A FF 02 21"}, {}, {}, [](const ReaderModel& m) { EXPECT_EQ(m.reset_count(), 1u); }},
      {"BaudCode", {"baud-code", "3"}, {"0A FF 03 20 03"}, {}, {},
       [](const ReaderModel& m) { EXPECT_EQ(m.baud_code(), 3); }},
      {"ErrorQuery", {"error-query"}, {"0A FF 02 3E"}},
      {"NetworkGet", {"network", "get"}, {"0A FF 02 2B"},
       {{"ip", "192.168.1.200"}, {"mask", "255.255.255.0"}, {"gateway", "192.168.1.1"}, {"value16", 4001}}},
      {"NetworkSet",
       {"network", "set", "--ip", "192.168.1.100", "--mask", "255.255.255.0", "--gateway", "192.168.1.1", "--value16",
        "100"},
       {"0A FF 10 2C C0 A8 01 64 FF FF FF 00 C0 A8 01 01 00 64"},
       {},
       {},
       [](const ReaderModel& m) {
         // Only the first and last fields are looked at here; the mask and gateway between them
         // are pinned by the frame.
         const sim::NetworkBlock block = m.network_block();
         EXPECT_EQ(block.ip, (std::array<std::uint8_t, 4>{192, 168, 1, 100}));
         EXPECT_EQ(block.value16, 100);
       }},
      {"ParamGet", {"param", "get", "176", "2"}, repeat_reads(176, 2), {{"address", 176}, {"bytes", "0251"}}},
      {"ParamSetWraps", {"param", "set", "255", "0102"}, {"0A FF 04 23 FF 01", "0A FF 04 23 00 02"}, {}, {},
       [](const ReaderModel& m) {
         // The second of the two bytes lands at address 0, because the address after 255 wraps.
         EXPECT_EQ(m.parameter(255), 1);
         EXPECT_EQ(m.parameter(0), 2);
       }},
      {"SettingsGet", {"settings", "get"}, settings_reads(),
       {{"mac", "02514E000001"}, {"ip", "192.168.1.200"}, {"value16", 4001}, {"dest_port", 6000}}},
      {"SettingsSet",
       {"settings", "set", "--mac", "00e04c554800", "--dest-ip", "192.168.1.50", "--dest-port", "300"},
       settings_set_frames,
       {{"mac", "00E04C554800"}, {"dest_ip", "192.168.1.50"}, {"dest_port", 300}},
       {},
       [](const ReaderModel& m) {
         // Samples the second MAC byte and both halves of the port: 0x2C + 0x01 * 256 = 300. The
         // frames already pin the other bytes.
         EXPECT_EQ(m.parameter(176 + 1), 0xE0);
         EXPECT_EQ(m.parameter(186), 0x2C);
         EXPECT_EQ(m.parameter(187), 0x01);
       }},
      {"RfPowerGet", {"rf-power", "get"}, {"0A FF 02 26"}, {{"power", {10, 20, 30, 40}}},
       [](ReaderModel& m) { m.set_rf_power({10, 20, 30, 40}); }},
      {"RfPowerSet", {"rf-power", "set", "30", "30", "30", "0x1E"}, {"0A FF 06 25 1E 1E 1E 1E"}, {}, {},
       [](const ReaderModel& m) { EXPECT_EQ(m.rf_power(), (sim::RfPower{30, 30, 30, 30})); }},
      {"FrequenciesGet", {"frequencies", "get"}, {"0A FF 02 28"}, {{"count", 3}, {"points", {1, 2, 3}}},
       [](ReaderModel& m) { m.set_frequency_list({false, {1, 2, 3}}); }},
      {"FrequenciesSet", {"frequencies", "set", "1", "2", "3"}, {"0A FF 06 27 03 01 02 03"}, {}, {},
       [](const ReaderModel& m) { EXPECT_EQ(m.frequency_list().points, (std::vector<std::uint8_t>{1, 2, 3})); }},
      {"FrequenciesSetCountZero", {"frequencies", "set", "--count-zero", "7"}, {"0A FF 04 27 00 07"}, {}, {},
       [](const ReaderModel& m) { EXPECT_TRUE(m.frequency_list().zero_count); }},
      {"AntennaGet", {"antenna", "get"}, {"0A FF 02 2A"}, {{"antenna", 2}, {"antenna_extra", 15}},
       [](ReaderModel& m) { m.set_antenna({2, 0x0F}); }},
      {"AntennaSet", {"antenna", "set", "1"}, {"0A FF 03 29 01"}},
      {"TagModeGet", {"tag-mode", "get"}, {"0A FF 02 16"}, {{"tag_mode", 1}},
       [](ReaderModel& m) { m.set_tag_mode(1); }},
      {"TagModeSet", {"tag-mode", "set", "0"}, {"0A FF 03 15 00"}},
      {"TestModeSet", {"test-mode", "set", "1"}, {"0A FF 03 2F 01"}, {}, {},
       [](const ReaderModel& m) { EXPECT_EQ(m.test_mode(), 1); }},
      {"SensitivityGet", {"sensitivity", "get"}, {"0A FF 03 24 6F"}, {{"sensitivity", 5}},
       [](ReaderModel& m) { m.set_parameter(111, 5); }},
      {"SensitivitySet", {"sensitivity", "set", "5"}, {"0A FF 04 23 6F 05"}, {}, {},
       [](const ReaderModel& m) { EXPECT_EQ(m.parameter(111), 5); }},
      {"OutputSet", {"output", "set", "1", "1"}, {"0A FF 04 2D 01 01"}, {}, {},
       [](const ReaderModel& m) { EXPECT_EQ(m.output_port(1), std::optional<std::uint8_t>(1)); }},
      {"InputGet", {"input", "get", "1"}, {"0A FF 03 2E 01"}, {{"port", 1}, {"value", 7}},
       [](ReaderModel& m) { m.set_input_port(1, 7); }},
      {"ClockGet", {"clock", "get"}, {"0A FF 02 11"}, {{"time", {1, 2, 3, 4, 5, 6, 7}}},
       [](ReaderModel& m) { m.set_clock({1, 2, 3, 4, 5, 6, 7}); }},
      {"ClockSet", {"clock", "set", "1", "2", "3", "4", "5", "6", "7"}, {"0A FF 09 10 01 02 03 04 05 06 07"}, {}, {},
       [](const ReaderModel& m) { EXPECT_EQ(m.clock(), (sim::Clock{1, 2, 3, 4, 5, 6, 7})); }},
      {"TagIdentify", {"tag", "identify"}, {"0A FF 02 90"}, {}, [](ReaderModel& m) { field_of_one(m); },
       [](const ReaderModel& m) { EXPECT_EQ(m.waiting_records().size(), 1u); }},
      {"TagRecords", {"tag", "records"}, {"0A FF 02 9A", "0A FF 02 9A"}, {{"count", 1}},
       [](ReaderModel& m) {
         // The tags are identified directly on the model, so the record is waiting without a 0x90
         // frame on the wire. The one record then takes two 9A requests, as the program asks again
         // after getting it.
         field_of_one(m);
         m.execute(sim::command::kIdentifyTags, {});
       }},
      {"TagControl", {"tag", "control", "--access", "00000000", "1"}, {"0A FF 07 92 00 00 00 00 01"},
       {{"result_head", "0105060708"}}, [](ReaderModel& m) { field_of_one(m); },
       [](const ReaderModel& m) { EXPECT_EQ(m.tags().at(0).last_control, std::optional<std::uint8_t>(1)); }},
      {"TagRead", {"tag", "read", "16", "4"}, {"0A FF 08 93 00 00 00 00 10 04"}, {{"data", "10111213"}},
       [](ReaderModel& m) { field_of_one(m); }},
      {"TagWrite", {"tag", "write", "0", "DEADBEEF"}, {"0A FF 0C 94 00 00 00 00 00 04 DE AD BE EF"}, {},
       [](ReaderModel& m) { field_of_one(m); },
       [](const ReaderModel& m) { EXPECT_EQ(m.tags().at(0).memory[1], 0xAD); }},
      {"RfOff", {"rf-off"}, {"0A FF 02 91"}},
      {"Status", {"status"}, {"0A FF 02 9D"}, {{"status", 1}}, [](ReaderModel& m) { m.set_reader_status(1); }},
      {"Raw", {"raw", "0A FF 02 22"}, {"0A FF 02 22"}, {{"sent", "0AFF0222D3"}, {"reply", "0BFF04000102EF"}}},
  };
}

// The link is part of the parameter, so the expectations of a command are written once and hold
// for TCP and pty alike.
class CommandTable : public ::testing::TestWithParam<std::tuple<LinkKind, CommandCase>> {};

// Gets the frames from stderr, the values from stdout and the effect from the model, so an error
// in any one of the three can be told from the others.
TEST_P(CommandTable, SendsItsFramesAndReportsTheDecodedValues) {
  const auto& [kind, command] = GetParam();
  SimulatedReader reader(kind);
  // Has to come before the run, as the program talks to the reader as soon as it starts.
  if (command.setup) command.setup(reader.sim.model());
  // The two outputs do not mix: --trace writes to stderr and --json to stdout, so stdout parses as
  // one JSON document. These options go ahead of the command's own words.
  std::vector<std::string> args = {"--reader", reader.name(), "--trace", "--json"};
  args.insert(args.end(), command.args.begin(), command.args.end());

  const ProgramRun run = run_quennet(args);

  // Fatal, because after a failed run the report would lack the values compared below, and the
  // message on stderr says more than those mismatches would.
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> expected;
  // The checksum brings the sum of all the bytes to 0 modulo 256. In the Raw case 0A + FF + 02 +
  // 22 is 0x12D, of which 2D is kept, and 0x100 - 0x2D gives D3.
  for (const std::string& frame : command.frames) expected.push_back(with_checksum(frame));
  EXPECT_EQ(traced(run.err, "sent"), expected);
  // One reply for each request; only the number is compared, as what the replies held is checked
  // through the decoded values.
  EXPECT_EQ(traced(run.err, "received").size(), expected.size()) << run.err;
  const Json report = Json::parse(run.out);
  EXPECT_EQ(report["ok"], true);
  // A serial reader is reported with its baud rate even when the name gave none, here 115200.
  EXPECT_EQ(report["reader"], reader.name() + (kind == LinkKind::Pty ? "@115200" : ""));
  // Goes through the expected keys only, so a report may hold more than the table lists, and a
  // case with no values compares nothing here.
  for (const auto& [key, value] : command.values.items()) EXPECT_EQ(report["values"][key], value) << key;
  if (command.check) command.check(reader.sim.model());
}

// Runs every command once per link. The labels alone would then repeat, so the generated name puts
// the link in front.
INSTANTIATE_TEST_SUITE_P(Cli, CommandTable,
                         ::testing::Combine(::testing::Values(LinkKind::Tcp, LinkKind::Pty),
                                            ::testing::ValuesIn(command_cases())),
                         [](const auto& suite_param) {
                           return link_name(std::get<0>(suite_param.param)) + std::get<1>(suite_param.param).label;
                         });

TEST(CommandText, PrintsOneValueALineAndNothingOnStderr) {
  SimulatedReader reader(LinkKind::Tcp);
  const ProgramRun run = run_quennet({"--reader", reader.name(), "network", "get"});
  ASSERT_EQ(run.status, 0);
  // Compares the complete text, so the order of the lines and the final newline are part of what
  // is promised to scripts reading it.
  EXPECT_EQ(run.out, "ip: 192.168.1.200\nmask: 255.255.255.0\ngateway: 192.168.1.1\nvalue16: 4001\n");
  EXPECT_EQ(run.err, "");
}

TEST(CommandText, TakesTheReaderAddressFromAddr) {
  SimulatedReader reader(LinkKind::Tcp);
  const ProgramRun run = run_quennet({"--reader", reader.name(), "--addr", "7", "--trace", "version"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The address takes the place of FF as the second byte, which changes the checksum too, hence
  // the call and not a written-out frame.
  EXPECT_EQ(traced(run.err, "sent"), std::vector<std::string>{with_checksum("0A 07 02 22")});
  EXPECT_EQ(run.out, "version: 1.2\nmajor: 1\nminor: 2\n");
}

// ---- Failure classes ----------------------------------------------------------------------

struct FailureCase;
void PrintTo(const FailureCase& failure, std::ostream* out);

// One way for a run to fail, with what each output must say about it. Three exit statuses are told
// apart: 3 when the reader cannot be opened, 4 when no answer comes and 5 when the answer cannot
// be used.
struct FailureCase {
  const char* label;
  LinkKind kind;
  std::optional<sim::Fault> fault;  // none: no reader at the name at all
  int status;
  // The word that a script finds under "failure" in the JSON report; it is compared exactly,
  // whereas `words` is only searched for.
  const char* failure;
  const char* words;  // in the message on stderr
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.label; }

class FailureClass : public ::testing::TestWithParam<FailureCase> {};

// Runs the same failing command twice, as text and as JSON, since the two report differently: text
// leaves stdout empty and explains on stderr, while JSON still prints a report on stdout. The exit
// status has to agree between them.
TEST_P(FailureClass, ExitsWithItsStatusAndSaysWhyOnStderr) {
  const FailureCase& failure = GetParam();
  std::optional<SimulatedReader> reader;
  // Used as it stands only when the case has no fault; it names a port where nothing is expected
  // to listen, or a device that does not exist.
  std::string name = failure.kind == LinkKind::Tcp ? "tcp:127.0.0.1:1" : "serial:/dev/quennet-test-no-such-device";
  if (failure.fault) {
    // Built only when needed, and held outside this block so that it is still running when the
    // program connects.
    reader.emplace(failure.kind);
    reader->sim.set_fault(std::nullopt, *failure.fault);
    name = reader->name();
  }

  // Both runs meet the same reader, so the fault has to last beyond the first request.
  const ProgramRun text = run_quennet({"--reader", name, "version"});
  const ProgramRun json = run_quennet({"--reader", name, "--json", "version"});

  EXPECT_EQ(text.status, failure.status);
  EXPECT_EQ(text.out, "");
  EXPECT_NE(text.err.find(failure.words), std::string::npos) << text.err;
  EXPECT_EQ(json.status, failure.status);
  const Json report = Json::parse(json.out);
  EXPECT_EQ(report["ok"], false);
  EXPECT_EQ(report["failure"], failure.failure);
  // The report repeats the process's exit status, so whoever has only the saved output can still
  // tell the class of failure.
  EXPECT_EQ(report["exit_status"], failure.status);
}

sim::Fault silent() {
  sim::Fault fault;
  fault.silent = true;
  return fault;
}
sim::Fault refusing() {
  sim::Fault fault;
  // A status inside the reply, not the program's exit status, though both are 5 here: a wrong
  // checksum ends in exit status 5 as well, without any such reply status.
  fault.status = 5;
  return fault;
}
sim::Fault bad_checksum() {
  sim::Fault fault;
  fault.bad_checksum = true;
  return fault;
}

// Each fault is tried on both links, with the same status and words expected, so the class of a
// failure does not depend on how the reader is connected. Only a failure to open has words of its
// own for each link.
INSTANTIATE_TEST_SUITE_P(
    Cli, FailureClass,
    ::testing::Values(
        FailureCase{"TcpSilent", LinkKind::Tcp, silent(), 4, "no_answer", "the reader did not answer"},
        FailureCase{"PtySilent", LinkKind::Pty, silent(), 4, "no_answer", "the reader did not answer"},
        FailureCase{"TcpRefusing", LinkKind::Tcp, refusing(), 5, "bad_reply", "refused the command"},
        FailureCase{"PtyRefusing", LinkKind::Pty, refusing(), 5, "bad_reply", "refused the command"},
        FailureCase{"TcpBadChecksum", LinkKind::Tcp, bad_checksum(), 5, "bad_reply", "reply checksum wrong"},
        FailureCase{"PtyBadChecksum", LinkKind::Pty, bad_checksum(), 5, "bad_reply", "reply checksum wrong"},
        FailureCase{"TcpClosedPort", LinkKind::Tcp, std::nullopt, 3, "open_failed", "connection failed"},
        FailureCase{"NoSuchDevice", LinkKind::Pty, std::nullopt, 3, "open_failed", "cannot be opened"}),
    [](const auto& suite_param) { return std::string(suite_param.param.label); });

// A plain test beside the parameterised ones; those are registered under Cli/FailureClass, so the
// two suites do not collide.
TEST(FailureClass, TraceShowsAReplyThatNeverCompleted) {
  SimulatedReader reader(LinkKind::Tcp);
  sim::Fault cut;
  // Cuts the seven-byte version reply, 0B FF 04 00 01 02 EF, after its fourth byte. The length
  // byte has arrived and announces more than ever comes, so this counts as no answer (4) and not
  // as a bad reply (5).
  cut.close_after = 4;
  reader.sim.set_fault(std::nullopt, cut);
  const ProgramRun run = run_quennet({"--reader", reader.name(), "--trace", "version"});
  EXPECT_EQ(run.status, 4) << run.err;
  // Written without with_checksum, because the cut comes before the checksum byte.
  EXPECT_EQ(traced(run.err, "received (incomplete)"), std::vector<std::string>{"0B FF 04 00"});
  EXPECT_NE(run.err.find("closed by the reader"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace quennet::cli::test
