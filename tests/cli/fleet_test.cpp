// The fleet: many simulated readers with mixed faults, each reported once with its own
// values; the summary and the exit status; a dry run that sends nothing; --jobs 1 in order;
// per-reader settings with their read-back; the progress line only on a terminal.
#include "program.h"

#include "test_platform.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace quennet::cli::test {
namespace {

using Json = nlohmann::json;
using testing_support::ClosedPort;

enum class Kind { Fine, Silent, Refusing, BadChecksum, Closed };

struct Member {
  std::string name;
  Kind kind = Kind::Fine;
  std::unique_ptr<SimulatedReader> reader;  // none for a closed port
  std::string reader_name;
};

Kind kind_of(std::size_t at) {
  switch (at) {
    case 5: case 20: case 35: return Kind::Silent;
    case 7: case 8: case 40: return Kind::Refusing;
    case 12: case 30: return Kind::BadChecksum;
    case 15: case 45: return Kind::Closed;
    default: return Kind::Fine;
  }
}

const char* failure_of(Kind kind) {
  switch (kind) {
    case Kind::Silent: return "no_answer";
    case Kind::Refusing: case Kind::BadChecksum: return "bad_reply";
    case Kind::Closed: return "open_failed";
    case Kind::Fine: break;
  }
  return "";
}

class Fleet : public ::testing::Test {
 protected:
  static constexpr std::size_t kReaders = 50;

  void SetUp() override {
    std::string text = "# fifty simulated readers\n";
    for (std::size_t at = 0; at < kReaders; ++at) {
      Member member;
      member.name = "r" + std::to_string(at);
      member.kind = kind_of(at);
      if (member.kind == Kind::Closed) {
        member.reader_name = "tcp:127.0.0.1:" + std::to_string(closed_.port());
      } else {
        // A few over pseudo-terminals, the rest over TCP.
        member.reader = std::make_unique<SimulatedReader>(at % 10 == 9 ? LinkKind::Pty : LinkKind::Tcp);
        member.reader->sim.model().set_version({1, static_cast<std::uint8_t>(at)});
        sim::Fault fault;
        fault.silent = member.kind == Kind::Silent;
        if (member.kind == Kind::Refusing) fault.status = 4;
        fault.bad_checksum = member.kind == Kind::BadChecksum;
        member.reader->sim.set_fault(std::nullopt, fault);
        member.reader_name = member.reader->name();
      }
      text += member.name + "," + member.reader_name + "\n";
      members_.push_back(std::move(member));
    }
    inventory_ = std::make_unique<TempFile>(text);
  }

  std::size_t frames_received() const {
    std::size_t count = 0;
    for (const Member& member : members_)
      if (member.reader) count += member.reader->sim.received_frames().size();
    return count;
  }

  // The JSON lines of a run: one per reader, then the summary.
  static std::vector<Json> json_lines(const ProgramRun& run) {
    std::vector<Json> lines;
    for (const std::string& line : lines_of(run.out)) lines.push_back(Json::parse(line));
    return lines;
  }

  // Checks that every reader is reported once with its own outcome; returns the names in
  // the order reported.
  std::vector<std::string> check_reports(const std::vector<Json>& lines) const {
    std::vector<std::string> order;
    std::map<std::string, int> seen;
    for (std::size_t at = 0; at + 1 < lines.size(); ++at) {
      const Json& line = lines[at];
      const std::string name = line["name"];
      order.push_back(name);
      ++seen[name];
      const std::size_t index = std::stoul(name.substr(1));
      const Member& member = members_.at(index);
      EXPECT_EQ(line["reader"].get<std::string>().rfind(member.reader_name, 0), 0u) << name;
      if (member.kind == Kind::Fine) {
        EXPECT_EQ(line["ok"], true) << name;
        EXPECT_EQ(line["values"]["version"], "1." + std::to_string(index)) << name;
      } else {
        EXPECT_EQ(line["ok"], false) << name;
        EXPECT_EQ(line["failure"], failure_of(member.kind)) << name;
      }
    }
    EXPECT_EQ(seen.size(), kReaders);
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
    return order;
  }

  std::vector<std::string> run_version(const std::string& jobs) const;

  ClosedPort closed_;
  std::vector<Member> members_;
  std::unique_ptr<TempFile> inventory_;
};

const Json kSummary = {{"summary",
                        {{"readers", 50}, {"ok", 40}, {"failed", 10}, {"bad_reply", 5}, {"no_answer", 3},
                         {"open_failed", 2}}}};

// Runs `version` on the fleet with `jobs` and checks every report and the summary; returns
// the names in the order reported.
std::vector<std::string> Fleet::run_version(const std::string& jobs) const {
  const ProgramRun run = run_quennet({"fleet", "--inventory", inventory_->path(), "--jobs", jobs, "--json", "version"});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::vector<Json> lines = json_lines(run);
  if (lines.size() != kReaders + 1) {
    ADD_FAILURE() << run.out;
    return {};
  }
  EXPECT_EQ(lines.back(), kSummary);
  return check_reports(lines);
}

TEST_F(Fleet, ReportsEveryReaderOnceWithItsOwnOutcomeAndASummary) {
  const std::vector<std::string> order = run_version("16");

  // A silent reader holds up only its own worker: every other reader reported before the
  // first silent one did.
  std::size_t first_silent = order.size();
  for (std::size_t at = 0; at < order.size(); ++at)
    if (members_[std::stoul(order[at].substr(1))].kind == Kind::Silent) first_silent = std::min(first_silent, at);
  EXPECT_EQ(first_silent, kReaders - 3);
}

TEST_F(Fleet, OneJobReportsTheSameResultsInInventoryOrder) {
  const std::vector<std::string> order = run_version("1");
  ASSERT_EQ(order.size(), kReaders);
  for (std::size_t at = 0; at < order.size(); ++at) EXPECT_EQ(order[at], "r" + std::to_string(at));
}

TEST_F(Fleet, DryRunPrintsEachReadersFramesAndSendsNothing) {
  const ProgramRun run = run_quennet({"fleet", "--inventory", inventory_->path(), "--dry-run", "--json", "param", "get",
                               "176", "2"});

  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<Json> lines = json_lines(run);
  ASSERT_EQ(lines.size(), kReaders + 1);
  for (std::size_t at = 0; at < kReaders; ++at) {
    EXPECT_EQ(lines[at]["dry_run"], true);
    EXPECT_EQ(lines[at]["frames"], Json::array({"0AFF0324B020", "0AFF0324B11F"})) << lines[at].dump();
  }
  EXPECT_EQ(lines.back()["summary"]["ok"], 50);
  EXPECT_EQ(frames_received(), 0u);
}

TEST(FleetText, PrintsALineEachAndTheSummaryAndAProgressLineOnlyOnATerminal) {
  SimulatedReader first(LinkKind::Tcp);
  SimulatedReader second(LinkKind::Tcp);
  second.sim.model().set_version({3, 4});
  const TempFile inventory("a," + first.name() + "\nb," + second.name() + ",255\n");
  const std::vector<std::string> args = {"fleet", "--inventory", inventory.path(), "--jobs", "1", "version"};

  const ProgramRun piped = run_quennet(args);
  const ProgramRun terminal = run_quennet(args, Stdout::Terminal);

  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out,
            "a: ok version=1.2 major=1 minor=2\n"
            "b: ok version=3.4 major=3 minor=4\n"
            "summary: 2 readers, 2 ok, 0 failed\n");
  EXPECT_EQ(terminal.status, 0);
  EXPECT_NE(terminal.out.find("[1/2] 1 ok, 0 failed"), std::string::npos) << terminal.out;
  EXPECT_NE(terminal.out.find("\r\033[K"), std::string::npos);
}

TEST(FleetSettings, WritesEachReadersValuesAndNamesThoseThatDidNotTake) {
  std::vector<std::unique_ptr<SimulatedReader>> readers;
  std::string text = "name,reader,addr,dest-port\n";
  for (int at = 0; at < 4; ++at) {
    readers.push_back(std::make_unique<SimulatedReader>(LinkKind::Tcp));
    text += "s" + std::to_string(at) + "," + readers.back()->name() + ",," + std::to_string(5000 + at) + "\n";
  }
  // The last reader acknowledges the destination writes without keeping them.
  sim::Fault forgetful;
  forgetful.reply = {0x0B, 0xFF, 0x03, 0x00, 0x00, 0xF3};
  readers.back()->sim.set_fault(sim::command::kReadParameter, forgetful);
  const TempFile inventory(text);

  const ProgramRun run = run_quennet({"fleet", "--inventory", inventory.path(), "--json", "settings", "set", "--dest-ip",
                               "192.0.2.20"});

  EXPECT_EQ(run.status, 1) << run.err;
  std::map<std::string, Json> by_name;
  for (const std::string& line : lines_of(run.out)) {
    const Json json = Json::parse(line);
    if (json.contains("name")) by_name[json["name"]] = json;
  }
  ASSERT_EQ(by_name.size(), 4u);
  for (int at = 0; at < 3; ++at) {
    const Json& report = by_name["s" + std::to_string(at)];
    EXPECT_EQ(report["ok"], true) << report.dump();
    EXPECT_EQ(report["values"]["dest_ip"], "192.0.2.20");
    EXPECT_EQ(report["values"]["dest_port"], 5000 + at);
    const auto& model = readers[static_cast<std::size_t>(at)]->sim.model();
    EXPECT_EQ(model.parameter(182), 192);
    EXPECT_EQ(model.parameter(186) | model.parameter(187) << 8, 5000 + at);
  }
  EXPECT_EQ(by_name["s3"]["failure"], "not_taken");
  EXPECT_EQ(by_name["s3"]["not_taken"][0]["field"], "dest_ip");
  EXPECT_EQ(by_name["s3"]["not_taken"][1]["field"], "dest_port");
  EXPECT_NE(run.out.find("\"not_taken\":1"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace quennet::cli::test

namespace quennet::cli::test {
namespace {

// A spreadsheet's CSV whose dest-port column and --dest-port both give a port: the option given
// for the run wins over every cell, and one warning says so; a cell gives the setting no option
// gives (dest-ip here).
TEST(FleetInventory, AnOptionWinsOverTheCellsOfASpreadsheetsCsv) {
  SimulatedReader north(LinkKind::Tcp);
  SimulatedReader south(LinkKind::Tcp);
  SimulatedReader east(LinkKind::Tcp);
  const TempFile inventory("\xEF\xBB\xBFname,reader,dest-port,dest-ip\r\n\"Dock 1, north\"," + north.name() +
                           ",6001,127.0.0.9\r\n\"Dock \"\"2\"\"\"," + south.name() + ",,\r\nDock 3," + east.name() +
                           ",6003,\r\n");

  const ProgramRun run = run_quennet({"fleet", "--inventory", inventory.path(), "--json", "--jobs", "1", "settings",
                                      "set", "--dest-port", "5000", "--dest-ip", "127.0.0.2"});

  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<Json> lines;
  for (const std::string& line : lines_of(run.out)) lines.push_back(Json::parse(line));
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[0]["name"], "Dock 1, north");
  EXPECT_EQ(lines[1]["name"], "Dock \"2\"");
  for (std::size_t at = 0; at < 3; ++at) {
    EXPECT_EQ(lines[at]["values"]["dest_port"], 5000) << lines[at];
    EXPECT_EQ(lines[at]["values"]["dest_ip"], "127.0.0.2") << lines[at];
  }
  const std::string warning =
      "warning: the options given for the run replace the inventory's cells: --dest-ip, --dest-port";
  const std::size_t first = run.err.find(warning);
  EXPECT_NE(first, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(warning, first + 1), std::string::npos) << run.err;

  // Without the options each reader takes its own cells; an empty cell leaves the reader's value.
  const ProgramRun cells =
      run_quennet({"fleet", "--inventory", inventory.path(), "--json", "--jobs", "1", "settings", "set"});
  EXPECT_NE(cells.status, 0);  // the second reader has no cell and no option: nothing to set
  EXPECT_NE(cells.err.find("inventory line 3: nothing to set for this reader"), std::string::npos) << cells.err;
}

// One file serves every command: the read commands and doctor run on a file with settings
// columns, leave the cells alone and say so once on standard error, never in the JSON.
TEST(FleetInventory, ReadCommandsIgnoreSettingsCellsWithOneNotice) {
  SimulatedReader first(LinkKind::Tcp);
  SimulatedReader second(LinkKind::Tcp);
  const TempFile inventory("name,reader,dest-port,gateway\r\na," + first.name() + ",5001,\r\nb," + second.name() +
                           ",5002,127.0.0.1\r\n");
  const auto port_of = [](SimulatedReader& reader) {
    return reader.sim.model().parameter(186) | reader.sim.model().parameter(187) << 8;
  };
  const int port_before = port_of(first);
  const std::string notice = "the inventory's settings cells (gateway, dest-port) are for `settings set`; `";
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"settings", "get"}, {"version"}, {"doctor"}}) {
    std::vector<std::string> args = {"fleet", "--inventory", inventory.path(), "--json"};
    args.insert(args.end(), command.begin(), command.end());
    const ProgramRun run = run_quennet(args);
    EXPECT_EQ(run.status, 0) << command[0] << ": " << run.err;
    const std::size_t at = run.err.find(notice);
    EXPECT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(notice, at + 1), std::string::npos) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    for (const std::string& line : lines) EXPECT_TRUE(Json::accept(line)) << line;
  }
  // The reader still holds its own destination port: nothing was written.
  EXPECT_EQ(port_of(first), port_before);
  EXPECT_NE(port_before, 5001);
}

// On a terminal 20 columns wide, the progress line is cut to 19: it never wraps.
TEST(FleetText, TheProgressLineFitsANarrowTerminal) {
  std::vector<std::unique_ptr<SimulatedReader>> readers;
  std::string text;
  for (int at = 0; at < 3; ++at) {
    readers.push_back(std::make_unique<SimulatedReader>(LinkKind::Tcp));
    text += "reader-" + std::to_string(at) + "," + readers.back()->name() + "\n";
  }
  const TempFile inventory(text);

  const ProgramRun run =
      run_quennet({"fleet", "--inventory", inventory.path(), "--jobs", "1", "version"}, Stdout::NarrowTerminal);

  EXPECT_EQ(run.status, 0) << run.err;
  // The progress line is what starts with "[" between two carriage returns or line ends.
  const std::string erase = "\033[K";
  std::size_t drawn = 0;
  std::size_t start = 0;
  while (start < run.out.size()) {
    const std::size_t end = std::min(run.out.find_first_of("\r\n", start), run.out.size());
    std::string piece = run.out.substr(start, end - start);
    if (piece.rfind(erase, 0) == 0) piece.erase(0, erase.size());
    if (piece.rfind("[", 0) == 0) {
      ++drawn;
      EXPECT_LE(piece.size(), kNarrowColumns - 1u) << piece;
    }
    start = end + 1;
  }
  EXPECT_EQ(drawn, 2u) << run.out;
  EXPECT_NE(run.out.find("[1/3] 1 ok, 0 fail"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace quennet::cli::test
