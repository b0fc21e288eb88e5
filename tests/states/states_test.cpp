// Every way in against every state of tests/data/entry_states.json, as state_table.cpp says:
// each cell puts one entry point in one state and checks that it ends in time with its
// documented exit status or result, names what it tried, writes valid JSON where JSON was
// asked, and sends no frame when the link was refused. Each cell is a test of its own, so that
// CTest overlaps their waits.
#include "state_fixture.h"
#include "state_table.h"

#include "program.h"

#include <quennet/quennet.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>

#if !defined(_WIN32)
#include "dialog_fixture.h"
#endif

namespace quennet::states {
namespace {

using Json = nlohmann::json;
using cli::test::ProgramRun;
using cli::test::run_quennet;
using cli::test::Stdout;
using namespace std::chrono_literals;

constexpr int kOpenFailed = 3;
constexpr int kOutputFailed = 74;

// The longest a cell may take: a silent reader asked again at once costs 2.7 s a call over TCP
// (its 2 s time-out, and the rest of the window the call before left), and doctor makes
// several calls; the bound only catches a hang.
constexpr auto kCommandLimit = 30s;
constexpr auto kDoctorLimit = 90s;

const char* failure_name(int status) {
  switch (status) {
    case 0: return "none";
    case 3: return "open_failed";
    case 4: return "no_answer";
    case 5: return "bad_reply";
    default: return "?";
  }
}

std::string hex_byte(int value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

std::vector<Cell> cells_of(std::initializer_list<Entry> entries) {
  std::vector<Cell> found;
  for (const Cell& cell : cells())
    for (const Entry entry : entries)
      if (cell.entry == entry && runs_here(entry) && cell.not_here.empty()) found.push_back(cell);
  return found;
}

std::string param_name(const testing::TestParamInfo<Cell>& info) { return cell_name(info.param); }

// What a failure shows of the program's output: enough to see what went wrong, not the megabytes
// a babbling reader may have made of it.
std::string shown(const ProgramRun& run) {
  constexpr std::size_t kShown = 4000;
  return "stdout: " + run.out.substr(0, kShown) + "\nstderr: " + run.err.substr(0, kShown);
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- The table covers the list ---------------------------------------------------------------

TEST(StateTable, HasACellForEveryStateAndEntryPoint) {
  std::ifstream file(QUENNET_ENTRY_STATES);
  ASSERT_TRUE(file) << QUENNET_ENTRY_STATES;
  const Json list = Json::parse(file);
  std::map<std::string, std::string> links;
  for (const Json& state : list.at("states")) links[state.at("id").get<std::string>()] = state.at("link");
  ASSERT_FALSE(links.empty());

  const Entry entries[] = {Entry::Command, Entry::Raw,    Entry::SettingsSet, Entry::Doctor,
                           Entry::Fleet,   Entry::Dialog, Entry::WindowsExe,  Entry::WindowsDll};
  std::set<std::pair<std::string, Entry>> covered;
  std::set<std::string> names;
  for (const Cell& cell : cells()) {
    const std::string state(cell.state);
    SCOPED_TRACE(cell_name(cell));
    ASSERT_TRUE(links.count(state)) << "a state the list does not have";
    const std::string& link = links[state];
    EXPECT_TRUE(link == "both" || link == (cell.link == Link::Tcp ? "tcp" : "serial")) << "a link the state is not on";
    EXPECT_TRUE(names.insert(cell_name(cell)).second) << "a cell twice";
    covered.insert({state, cell.entry});
  }
  for (const auto& [state, link] : links)
    for (const Entry entry : entries)
      EXPECT_TRUE(covered.count({state, entry})) << state << " has no cell for " << entry_name(entry);
}

// ---- quennet: single commands, raw, settings set, doctor; quennet.exe under wine -------------

std::vector<std::string> command_args(const Cell& cell, const StateFixture& fixture) {
  std::vector<std::string> args;
  if (cell.entry == Entry::Doctor) args.push_back("doctor");
  args.insert(args.end(), {"--reader", fixture.reader()});
  if (fixture.address() != 255) args.insert(args.end(), {"--addr", std::to_string(fixture.address())});
  args.push_back("--json");
  switch (cell.entry) {
    case Entry::Raw:
      args.insert(args.end(), {"raw", "0A" + hex_byte(fixture.address()) + "0222"});
      break;
    case Entry::SettingsSet:
      args.insert(args.end(), {"settings", "set", "--dest-port", "5000"});
      break;
    case Entry::Doctor:
      // Few exchanges: the cell is about how doctor ends, not about its statistics.
      args.insert(args.end(), {"--exchanges", "2"});
      break;
    default:
      // A port that goes away before a request, as a command of several steps sees it.
      if (cell.state == "port_gone_before_request") {
        args.insert(args.end(), {"settings", "get"});
      } else {
        args.push_back("version");
      }
  }
  return args;
}

// The replies that pass before a port goes away: the dialog's Connect takes one, and a command
// of several steps (not raw, whose one frame is its only request) loses the port before its
// second request.
unsigned replies_first(const Cell& cell) {
  if (cell.entry == Entry::Dialog) return 1;
  return cell.state == "port_gone_before_request" && cell.entry != Entry::Raw ? 1 : 0;
}

class CommandCell : public testing::TestWithParam<Cell> {};

TEST_P(CommandCell, EndsAsDocumented) {
  const Cell& cell = GetParam();
  StateFixture fixture(cell.state, cell.link, replies_first(cell));
  const bool unwritable = cell.state == "output_unwritable";
  const auto args = command_args(cell, fixture);
  const ProgramRun run = run_quennet(args, unwritable ? Stdout::Full : Stdout::Pipe, {},
                                     cell.entry == Entry::Doctor ? kDoctorLimit : kCommandLimit);
  SCOPED_TRACE(shown(run));

  ASSERT_NE(run.status, -1) << "no exit of its own (killed after the limit, or a signal)";
  EXPECT_EQ(run.status, cell.expected);
  if (unwritable) return;
  if (cell.entry == Entry::Doctor) {
    // The report as text too: it is made from the same findings, in a way of its own. A state
    // of its own: a port that went away stays away.
    const StateFixture again(cell.state, cell.link, replies_first(cell));
    auto text_args = command_args(cell, again);
    std::erase(text_args, "--json");
    const ProgramRun text = run_quennet(text_args, Stdout::Pipe, {}, kDoctorLimit);
    EXPECT_NE(text.status, -1) << "text: no exit of its own\n" << shown(text);
    EXPECT_EQ(text.status, cell.expected) << "text: " << shown(text);
    EXPECT_TRUE(holds(text.out, "next")) << "text: no advice\n" << text.out;
    if (cell.state == "port_gone_before_request") {
      EXPECT_FALSE(holds(text.out, "after the time-out")) << text.out;
    }
  }

  Json report;
  ASSERT_NO_THROW(report = Json::parse(run.out)) << "not one JSON text";
  ASSERT_TRUE(report.is_object());
  if (cell.entry == Entry::Doctor) {
    // What was tried, and what to do next, are the report's; they are never lost.
    EXPECT_FALSE(report.value("link", Json::object()).empty());
    EXPECT_FALSE(report.value("next", Json::array()).empty());
    // A port gone after the speed search leaves no reply to any later exchange: none of them
    // may pass for a late reply.
    if (cell.state == "port_gone_before_request") {
      EXPECT_FALSE(holds(report["findings"].dump(), "late_replies"));
    }
  } else {
    EXPECT_EQ(report.value("ok", true), cell.expected == 0);
    if (cell.expected != 0) {
      EXPECT_EQ(report.value("failure", ""), failure_name(cell.expected));
      EXPECT_EQ(report.value("exit_status", 0), cell.expected);
    }
  }
  if (cell.expected != 0) {
    for (const std::string& tried : fixture.tried())
      EXPECT_TRUE(holds(run.err, tried) || (cell.entry == Entry::Doctor && holds(run.out, tried)))
          << "the message does not name " << tried;
  }
  if (cell.expected == kOpenFailed && fixture.refused() && fixture.frames()) {
    EXPECT_EQ(*fixture.frames(), 0u) << "a frame sent";
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, CommandCell,
                         testing::ValuesIn(cells_of({Entry::Command, Entry::Raw, Entry::SettingsSet, Entry::Doctor,
                                                     Entry::WindowsExe})),
                         param_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CommandCell);

#if !defined(_WIN32)

// ---- quennet fleet: one run over a reader in each state ----------------------------------------

TEST(FleetCells, EachReaderEndsAsAloneAndTheSummaryCountsThem) {
  std::vector<std::unique_ptr<StateFixture>> fixtures;
  std::map<std::string, Cell> by_name;
  std::map<std::string, const StateFixture*> fixture_of;
  std::string inventory = "name,reader,addr\n";
  for (const Cell& cell : cells_of({Entry::Fleet})) {
    if (cell.state == "output_unwritable") continue;
    fixtures.push_back(std::make_unique<StateFixture>(cell.state, cell.link, replies_first(cell)));
    const std::string name = cell_name(cell);
    by_name[name] = cell;
    fixture_of[name] = fixtures.back().get();
    inventory += name + "," + fixtures.back()->reader() + "," + std::to_string(fixtures.back()->address()) + "\n";
  }
  ASSERT_FALSE(by_name.empty());
  const cli::test::TempFile file(inventory);

  // A command of several steps, for the port that goes away after the first.
  const ProgramRun run = run_quennet({"fleet", "--inventory", file.path(), "--jobs", "32", "--json", "settings", "get"},
                                     Stdout::Pipe, {}, kCommandLimit);
  SCOPED_TRACE(shown(run));

  ASSERT_NE(run.status, -1);
  EXPECT_EQ(run.status, 1) << "some readers failed";
  std::set<std::string> seen;
  std::map<std::string, int> failures;
  Json summary;
  for (const std::string& line : cli::test::lines_of(run.out)) {
    Json json;
    ASSERT_NO_THROW(json = Json::parse(line)) << line;
    if (json.contains("summary")) {
      summary = json["summary"];
      continue;
    }
    const std::string name = json.at("name");
    ASSERT_TRUE(by_name.count(name)) << name;
    SCOPED_TRACE(name);
    const int expected = by_name[name].expected;
    EXPECT_EQ(json.value("ok", true), expected == 0);
    if (expected != 0) {
      EXPECT_EQ(json.value("failure", ""), failure_name(expected));
      EXPECT_EQ(json.value("exit_status", 0), expected);
      for (const std::string& tried : fixture_of[name]->tried())
        EXPECT_TRUE(holds(json.value("error", ""), tried)) << "the error does not name " << tried;
      ++failures[failure_name(expected)];
    }
    seen.insert(name);
  }
  EXPECT_EQ(seen.size(), by_name.size()) << "a reader without its line";
  ASSERT_TRUE(summary.is_object()) << "no summary";
  int failed = 0;
  for (const auto& [name, count] : failures) {
    EXPECT_EQ(summary.value(name, 0), count) << name;
    failed += count;
  }
  EXPECT_EQ(summary.value("readers", 0u), by_name.size());
  EXPECT_EQ(summary.value("failed", 0), failed);
  EXPECT_EQ(summary.value("ok", 0u), by_name.size() - static_cast<std::size_t>(failed));
}

TEST(FleetCells, OutputThatCannotBeWrittenEndsTheFleetAs74) {
  StateFixture fixture("output_unwritable", Link::Tcp);
  const cli::test::TempFile file("name,reader\nthe_reader," + fixture.reader() + "\n");
  const ProgramRun run =
      run_quennet({"fleet", "--inventory", file.path(), "version"}, Stdout::Full, {}, kCommandLimit);
  EXPECT_EQ(run.status, kOutputFailed) << run.err;
}

// ---- Velmora's core on its test host ---------------------------------------------------------

namespace vt = velmora::testing_support;
namespace vid = velmora::id;

class DialogCell : public vt::DialogFixture, public testing::WithParamInterface<Cell> {
 protected:
  // The log's entries after the last `marker`, without the empty entries between lines.
  std::vector<std::string> lines_after(const std::string& marker) const {
    std::vector<std::string> lines;
    for (const std::string& entry : log()) {
      if (entry == marker) lines.clear();
      else if (!entry.empty()) lines.push_back(entry);
    }
    return lines;
  }

  void fill_fields() {
    host.set_text(vid::kMac, "00E04C55480A");
    host.set_text(vid::kIp, "10.0.0.7");
    host.set_text(vid::kMask, "255.255.255.0");
    host.set_text(vid::kGateway, "10.0.0.1");
    host.set_text(vid::kDestIp, "10.0.0.254");
    host.set_text(vid::kDestPort, "4001");
  }
};

TEST_P(DialogCell, LogsEveryStepAsItEnds) {
  const Cell& cell = GetParam();
  StateFixture fixture(cell.state, cell.link, replies_first(cell));
  open_dialog();
  if (cell.link == Link::Serial) {
    // The port as the list offered it when the user picked it, whatever it is now.
    vt::fs::create_symlink(fixture.port_name(), ports_folder() / "com8");
    ports_->also.push_back({8, fixture.port_name()});
    host.click(vid::kSearchCom);
    ASSERT_TRUE(host.select_port("COM8"));
    host.click(vid::kComRadio);
  } else {
    aim_tcp(fixture.tcp_port());
    host.click(vid::kLanRadio);
  }
  ASSERT_TRUE(host.click(vid::kConnect));

  switch (static_cast<Dialog>(cell.expected)) {
    case Dialog::ConnectFails:
      EXPECT_EQ(log(), vt::log_of({"Connect failed."}));
      expect_state(vt::kIdle);
      if (fixture.frames()) {
        EXPECT_EQ(*fixture.frames(), 0u) << "a frame sent";
      }
      return;
    case Dialog::RepliesTaken:
      EXPECT_EQ(log(), vt::log_of({"Connect Suc.", cell.link == Link::Tcp ? "Version V9.9" : "Version: V09.09"}));
      return;
    case Dialog::StepsFail:
      break;
  }
  ASSERT_EQ(host.text(vid::kConnect), "Disconnect") << "the link did not open";
  // No version shown ("Version Failed" over TCP, nothing over the serial link), but where the
  // state lets Connect's reply through.
  if (replies_first(cell) == 0) {
    for (const std::string& line : log())
      EXPECT_FALSE(line.starts_with("Version V") || line.starts_with("Version: V")) << line;
  }
  ASSERT_FALSE(log().empty());
  EXPECT_EQ(log().front(), "Connect Suc.");

  fill_fields();
  host.click(vid::kRead);
  EXPECT_EQ(lines_after("Reading----------------------------"),
            (std::vector<std::string>{"Mac Read Failed.", "Net Read Failed.", "Dist Read Failed."}));
  for (const int field : {vid::kMac, vid::kIp, vid::kMask, vid::kGateway, vid::kDestIp})
    EXPECT_EQ(host.text(field), "") << "a failed step's field keeps its text: " << field;

  // A time-out costs seconds a step: the states that end in one leave Set to the others.
  if (cell.state == "silent" || cell.state == "late") return;
  fill_fields();
  host.click(vid::kSet);
  const auto set_lines = lines_after("Writing----------------------------");
  EXPECT_FALSE(set_lines.empty()) << "a Set that logs nothing";
  for (const std::string& line : set_lines) EXPECT_TRUE(holds(line, "Failed.")) << line;
}

INSTANTIATE_TEST_SUITE_P(Cells, DialogCell, testing::ValuesIn(cells_of({Entry::Dialog})), param_name);

#else

// ---- The DLL's C API under wine ---------------------------------------------------------------

class DllCell : public testing::TestWithParam<Cell> {};

TEST_P(DllCell, ReturnsItsDocumentedResult) {
  const Cell& cell = GetParam();
  StateFixture fixture(cell.state, cell.link);
  QuennetHandle handle = 0;
  const auto start = std::chrono::steady_clock::now();
  int result = cell.link == Link::Tcp ? Socket_ConnectSocket(&handle, "127.0.0.1", fixture.tcp_port())
                                      : Serial_OpenSeries(&handle, fixture.port_name().c_str(), 115200);
  unsigned char major = 0xEE, minor = 0xEE;
  if (result == QUENNET_OK) {
    result = cell.link == Link::Tcp
                 ? Config_GetLocatorVersion(0, handle, &major, &minor, fixture.address())
                 : Config_GetLocatorVersion(handle, 0, &major, &minor, fixture.address());
    // Outputs are written only on success.
    EXPECT_EQ(major, 0xEE);
    EXPECT_EQ(minor, 0xEE);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  if (handle != 0 && handle != QUENNET_INVALID_HANDLE) {
    if (cell.link == Link::Tcp) Socket_CloseSocket(handle);
    else Serial_CloseSeries(handle);
  }
  EXPECT_EQ(result, cell.expected);
  EXPECT_LT(took, 10s) << "past the link's documented time";
  if (result < 0 && fixture.frames()) {
    EXPECT_EQ(*fixture.frames(), 0u) << "a frame sent";
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, DllCell, testing::ValuesIn(cells_of({Entry::WindowsDll})), param_name);

#endif

}  // namespace
}  // namespace quennet::states
