// `quennet doctor` and the settings check of `settings set`, end to end against simulated
// readers on 127.0.0.1 and on pseudo-terminals; ports that will not open; the way a failed
// command points to doctor.
#include "program.h"

#include "test_platform.h"

#include <quennet/sim/fault.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

namespace quennet::cli::test {
namespace {

using Json = nlohmann::json;

Json doctor(const std::string& reader, std::vector<std::string> extra, int& status) {
  std::vector<std::string> args{"--json", "doctor", "--reader", reader};
  args.insert(args.end(), extra.begin(), extra.end());
  const ProgramRun run = run_quennet(args);
  status = run.status;
  return Json::parse(run.out);
}

std::vector<std::string> ids_of(const Json& findings) {
  std::vector<std::string> ids;
  for (const Json& item : findings) ids.push_back(item["id"].get<std::string>());
  return ids;
}

class Doctor : public ::testing::TestWithParam<LinkKind> {};

TEST_P(Doctor, FindsASoundReaderAndSaysNothingIsWrong) {
  SimulatedReader reader(GetParam());
  int status = -1;
  const Json report = doctor(reader.name(), {"--exchanges", "5"}, status);
  EXPECT_EQ(status, 0) << report.dump();
  EXPECT_TRUE(report["found"].get<bool>());
  EXPECT_EQ(report["address"], 255);
  EXPECT_EQ(report["firmware"], "1.2");
  EXPECT_EQ(report["exchanges"]["sent"], 5);
  EXPECT_EQ(report["exchanges"]["answered"], 5);
  EXPECT_TRUE(report["findings"].empty());
  EXPECT_EQ(report["settings"]["value16"], reader.sim.model().network_block().value16);
  if (GetParam() == LinkKind::Pty) {
    EXPECT_EQ(report["link"]["speed"], 115200);
  }
}

// Settings that cannot work on the reader's network, as the reader holds them.
TEST_P(Doctor, ReportsTheSettingsCheckFindings) {
  SimulatedReader reader(GetParam());
  sim::NetworkBlock block = reader.sim.model().network_block();
  block.ip = {192, 168, 1, 50};
  block.mask = {255, 255, 255, 0};
  block.gateway = {192, 168, 2, 1};
  reader.sim.model().set_network_block(block);
  int status = -1;
  const Json report = doctor(reader.name(), {"--exchanges", "2"}, status);
  EXPECT_EQ(status, 7);
  EXPECT_EQ(ids_of(report["findings"]), std::vector<std::string>{"gateway_outside_subnet"});
}

struct FaultCase {
  const char* label;
  LinkKind link;
  const char* rule;
  std::function<void(const Json& exchanges)> check;
  int status;
};
void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.label; }

class DoctorFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DoctorFaults, SaysWhatItSaw) {
  SimulatedReader reader(GetParam().link);
  reader.sim.set_fault(sim::parse_fault_rule(GetParam().rule));
  int status = -1;
  const Json report = doctor(reader.name(), {"--exchanges", "3"}, status);
  EXPECT_EQ(status, GetParam().status) << report.dump();
  EXPECT_TRUE(report["found"].get<bool>());
  GetParam().check(report["exchanges"]);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, DoctorFaults,
    ::testing::Values(
        // Slow but in time: the round trips show it, nothing is wrong.
        FaultCase{"Delayed", LinkKind::Tcp, "0x22:delay=150ms",
                  [](const Json& e) {
                    EXPECT_GE(e["round_trip_ms"]["min"].get<double>(), 140.0);
                    EXPECT_EQ(e["answered"], 3);
                  },
                  0},
        // After the 650 ms time-out of a serial exchange: late, each of them.
        FaultCase{"Late", LinkKind::Pty, "0x22:delay=800ms",
                  [](const Json& e) {
                    EXPECT_EQ(e["late"], 3);
                    EXPECT_EQ(e["answered"], 0);
                  },
                  7},
        FaultCase{"BytesAfterTheReply", LinkKind::Tcp, "0x22:extra=AABB",
                  [](const Json& e) {
                    EXPECT_EQ(e["stray"], 3);
                    EXPECT_EQ(e["answered"], 3);
                  },
                  7},
        FaultCase{"EveryOtherSilent", LinkKind::Pty, "0x22:silent-after=2",
                  [](const Json& e) {
                    EXPECT_EQ(e["no_reply"], 2);
                    EXPECT_EQ(e["answered"], 1);
                  },
                  7}),
    [](const auto& fault) { return std::string(fault.param.label); });

INSTANTIATE_TEST_SUITE_P(Cli, Doctor, ::testing::Values(LinkKind::Tcp, LinkKind::Pty),
                         [](const auto& kind) { return link_name(kind.param); });

// A reader on a serial line at a speed of its own, with or without an address of its own: the
// speeds before it give bytes but no frame, and its reply's address byte names it.
struct SearchCase {
  const char* label;
  std::uint32_t baud;
  std::optional<std::uint8_t> address;
};
void PrintTo(const SearchCase& search, std::ostream* out) { *out << search.label; }

class DoctorSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(DoctorSearch, FindsTheSpeedAndTheAddress) {
  SimulatedReader reader(LinkKind::Pty);
  reader.sim.set_line_speed(GetParam().baud);
  reader.sim.set_address(GetParam().address);
  int status = -1;
  const Json report = doctor(reader.name(), {"--exchanges", "2"}, status);
  EXPECT_EQ(status, 0) << report.dump();
  EXPECT_EQ(report["link"]["speed"], GetParam().baud);
  EXPECT_EQ(report["address"], GetParam().address.value_or(255));
  if (GetParam().address) {
    const std::string advice = "--addr " + std::to_string(*GetParam().address) + " reaches it alone";
    EXPECT_NE(report["next"].dump().find(advice), std::string::npos) << report["next"].dump();
  }
  const Json& tried = report["link"]["tried"];
  ASSERT_FALSE(tried.empty());
  for (std::size_t at = 0; at + 1 < tried.size(); ++at) EXPECT_EQ(tried[at]["result"], "bytes_but_no_frame");
  EXPECT_EQ(tried.back()["result"], "answered");
}

INSTANTIATE_TEST_SUITE_P(Cli, DoctorSearch,
                         ::testing::Values(SearchCase{"Fast", 115200, std::nullopt},
                                           SearchCase{"MiddleWithAnAddress", 38400, std::uint8_t{7}},
                                           SearchCase{"SlowWithAnAddress", 9600, std::uint8_t{42}}),
                         [](const auto& search) { return std::string(search.param.label); });

TEST(DoctorNotFound, BytesButNoFrameAtEverySpeed) {
  SimulatedReader reader(LinkKind::Pty);
  reader.sim.set_line_speed(4800);
  int status = -1;
  const Json report = doctor(reader.name(), {}, status);
  EXPECT_EQ(status, 4);
  EXPECT_FALSE(report["found"].get<bool>());
  EXPECT_NE(report["problems"][0].get<std::string>().find("the speed is likely wrong"), std::string::npos);
}

TEST(DoctorNotFound, ASilentSerialReaderAtEverySpeed) {
  SimulatedReader reader(LinkKind::Pty);
  reader.sim.set_fault(sim::parse_fault_rule("all:silent"));
  int status = -1;
  const Json report = doctor(reader.name(), {}, status);
  EXPECT_EQ(status, 4);
  EXPECT_FALSE(report["found"].get<bool>());
  std::vector<int> speeds;
  for (const Json& attempt : report["link"]["tried"]) {
    speeds.push_back(attempt["speed"].get<int>());
    EXPECT_EQ(attempt["result"], "silent");
  }
  EXPECT_EQ(speeds, (std::vector<int>{115200, 57600, 38400, 19200, 9600}));
  EXPECT_EQ(report["problems"][0], "nothing answered at any speed");
}

TEST(DoctorNotFound, ARefusedConnection) {
  // Nothing listens on port 1 of the loopback address.
  int status = -1;
  const Json report = doctor("tcp:127.0.0.1:1", {}, status);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(report["link"]["connect"], "refused");
  EXPECT_NE(report["next"][0].get<std::string>().find("nothing listens on port 1"), std::string::npos);
}

// A reader with findings answered, but is not "ok": the summary counts it apart, and the exit
// status is doctor's 7 unless a reader failed (1).
TEST(DoctorFleet, OneLinePerReaderAndFindingsCountedApart) {
  SimulatedReader good(LinkKind::Tcp);
  SimulatedReader odd(LinkKind::Tcp);
  sim::NetworkBlock block = odd.sim.model().network_block();
  block.mask = {255, 0, 255, 0};
  odd.sim.model().set_network_block(block);
  const TempFile inventory("good," + good.name() + "\nodd," + odd.name() + "\n");
  const ProgramRun run =
      run_quennet({"--json", "fleet", "--inventory", inventory.path(), "doctor", "--exchanges", "2"});
  EXPECT_EQ(run.status, 7) << run.err;
  std::map<std::string, Json> by_name;
  Json summary;
  for (const std::string& line : lines_of(run.out)) {
    const Json json = Json::parse(line);
    if (json.contains("name")) by_name[json["name"].get<std::string>()] = json;
    if (json.contains("summary")) summary = json["summary"];
  }
  ASSERT_EQ(by_name.size(), 2u) << run.out;
  EXPECT_TRUE(by_name["good"]["values"]["findings"].empty());
  EXPECT_EQ(by_name["odd"]["values"]["findings"], Json::array({"mask_not_contiguous"}));
  EXPECT_EQ(by_name["odd"]["exit_status"], 7);
  EXPECT_EQ(summary, (Json{{"readers", 2}, {"ok", 1}, {"with_findings", 1}, {"failed", 0}}));
  // A dry run's stand-in replies (all zero) are no reader's settings: nothing is counted.
  const ProgramRun dry = run_quennet({"fleet", "--inventory", inventory.path(), "--dry-run", "doctor"});
  EXPECT_EQ(dry.status, 0) << dry.out << dry.err;

  const testing_support::ClosedPort closed;
  const TempFile with_closed("good," + good.name() + "\nodd," + odd.name() + "\nshut,tcp:127.0.0.1:" +
                             std::to_string(closed.port()) + "\n");
  const ProgramRun text =
      run_quennet({"fleet", "--inventory", with_closed.path(), "--jobs", "1", "doctor", "--exchanges", "2"});
  EXPECT_EQ(text.status, 1) << text.err;
  const std::vector<std::string> lines = lines_of(text.out);
  ASSERT_EQ(lines.size(), 4u) << text.out;
  EXPECT_EQ(lines[1].rfind("odd: with findings ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[3], "summary: 3 readers, 1 ok, 1 with findings, 1 failed, 1 open_failed");
}

// The check runs on what is about to be written: a warning and the write, or with --strict
// nothing at all.
TEST(SettingsSetCheck, WarnsOrWithStrictSendsNothing) {
  SimulatedReader reader(LinkKind::Tcp);
  const std::vector<std::string> change{"--ip", "192.168.1.50", "--mask", "255.255.255.0", "--gateway", "10.0.0.1"};
  std::vector<std::string> strict{"--reader", reader.name(), "settings", "set", "--strict"};
  strict.insert(strict.end(), change.begin(), change.end());
  const ProgramRun refused = run_quennet(strict);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("(gateway_outside_subnet)"), std::string::npos) << refused.err;
  EXPECT_TRUE(reader.sim.received_frames().empty());

  std::vector<std::string> warned{"--json", "--reader", reader.name(), "settings", "set"};
  warned.insert(warned.end(), change.begin(), change.end());
  const ProgramRun written = run_quennet(warned);
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_NE(written.err.find("quennet: warning: The gateway 10.0.0.1 is outside"), std::string::npos);
  EXPECT_EQ(ids_of(Json::parse(written.out)["warnings"]), std::vector<std::string>{"gateway_outside_subnet"});
  EXPECT_EQ(reader.sim.model().network_block().gateway, (std::array<std::uint8_t, 4>{10, 0, 0, 1}));
}

TEST(SettingsSetCheck, StrictInAFleetNamesTheReaderAndSendsNothing) {
  SimulatedReader reader(LinkKind::Tcp);
  const TempFile inventory("name,reader,mac\nfront," + reader.name() + ",FF:FF:FF:FF:FF:FF\n");
  const ProgramRun run =
      run_quennet({"fleet", "--inventory", inventory.path(), "settings", "set", "--strict", "--dest-port", "5000"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("inventory line 2 (front): The MAC address FF:FF:FF:FF:FF:FF is the broadcast address."),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(reader.sim.received_frames().empty());
}

// The check on the settings as they will stand: the change over what the reader holds. The
// simulated reader is at 192.168.1.200/24, so a gateway given alone is checked against that
// subnet; with --strict a finding refuses with no write frame sent, without it the write goes
// ahead with a warning. Alone and in a fleet.
struct StandingCase {
  const char* label;
  std::vector<std::string> change;
  bool strict;
  bool fleet;
  int status;
  std::vector<std::string> findings;
  bool written;
};

class SettingsAsTheyWillStand : public ::testing::TestWithParam<StandingCase> {};

bool any_write(const std::vector<std::vector<std::uint8_t>>& frames) {
  return std::any_of(frames.begin(), frames.end(), [](const auto& frame) {
    return frame.size() > 3 &&
           (frame[3] == sim::command::kSetNetworkBlock || frame[3] == sim::command::kWriteParameter);
  });
}

TEST_P(SettingsAsTheyWillStand, RefusedWithNothingWrittenOrWarned) {
  const StandingCase& c = GetParam();
  SimulatedReader reader(LinkKind::Tcp);
  const TempFile inventory("name,reader\nfront," + reader.name() + "\n");
  std::vector<std::string> args{"--json"};
  if (c.fleet) {
    args.insert(args.end(), {"fleet", "--inventory", inventory.path()});
  } else {
    args.insert(args.end(), {"--reader", reader.name()});
  }
  args.insert(args.end(), {"settings", "set"});
  if (c.strict) args.push_back("--strict");
  args.insert(args.end(), c.change.begin(), c.change.end());
  const sim::NetworkBlock before = reader.sim.model().network_block();

  const ProgramRun run = run_quennet(args);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  const Json report = Json::parse(lines_of(run.out).at(0));
  EXPECT_EQ(ids_of(report.value("warnings", Json::array())), c.findings) << run.out;
  for (const std::string& id : c.findings) {
    const std::string line = (c.strict ? "quennet: " : "quennet: warning: ") + std::string(c.fleet ? "front: " : "");
    EXPECT_NE(run.err.find(line + "The "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("(" + id + ")"), std::string::npos) << run.err;
  }
  EXPECT_EQ(any_write(reader.sim.received_frames()), c.written);
  EXPECT_EQ(reader.sim.model().network_block() != before, c.written);
  if (!c.written) {
    EXPECT_EQ(report["failure"], "check_refused") << run.out;
    EXPECT_EQ(report["exit_status"], 2);
  }
}

const std::vector<std::string> kOutsideGateway{"--gateway", "10.0.0.2"};

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsAsTheyWillStand,
    ::testing::Values(
        StandingCase{"StrictRefuses", kOutsideGateway, true, false, 2, {"gateway_outside_subnet"}, false},
        StandingCase{"WarnsAndWrites", kOutsideGateway, false, false, 0, {"gateway_outside_subnet"}, true},
        StandingCase{"FleetStrictRefusesThatReader", kOutsideGateway, true, true, 1, {"gateway_outside_subnet"}, false},
        StandingCase{"FleetWarnsAndWrites", kOutsideGateway, false, true, 0, {"gateway_outside_subnet"}, true},
        StandingCase{"StrictWritesWhatCanWork", {"--gateway", "192.168.1.254"}, true, false, 0, {}, true},
        // A new subnet leaves the reader's gateway outside it.
        StandingCase{"NewSubnetLeavesTheGateway",
                     {"--ip", "10.0.0.5", "--mask", "255.255.255.0"},
                     true,
                     false,
                     2,
                     {"gateway_outside_subnet"},
                     false}),
    [](const auto& suite_param) { return std::string(suite_param.param.label); });

// The read the check needs fails as that step, with its class of failure; nothing is written.
TEST(SettingsAsTheyWillStandRead, ASilentReaderFailsAtTheBlockRead) {
  SimulatedReader reader(LinkKind::Tcp);
  reader.sim.set_fault(sim::parse_fault_rule("all:silent"));
  const ProgramRun run =
      run_quennet({"--json", "--reader", reader.name(), "settings", "set", "--strict", "--gateway", "10.0.0.2"});
  EXPECT_EQ(run.status, 4) << run.err;
  const Json report = Json::parse(run.out);
  EXPECT_EQ(report["failure"], "no_answer");
  EXPECT_NE(report["error"].get<std::string>().find("(network block read:"), std::string::npos) << run.out;
  EXPECT_FALSE(any_write(reader.sim.received_frames()));
}

// ---- A port that will not open ------------------------------------------------------------

// A folder of its own in the temporary folder, removed with what it holds at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quennet-doctor-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One state of a port, set up in a folder of the test's own that stands in for the user's
// configuration folder (XDG_CONFIG_HOME), so that COMn names resolve as the case wants.
struct PortCase {
  const char* label;
  // The port to name after serial:, given the configuration folder.
  std::function<std::string(const std::filesystem::path& config)> port;
  const char* trouble;  // the id under link.open.trouble
  const char* problem;  // words of the problem
  const char* advice;   // words of the advice
};
void PrintTo(const PortCase& port, std::ostream* out) { *out << port.label; }

class DoctorPortTrouble : public ::testing::TestWithParam<PortCase> {};

// Each ends at once with exit status 3, naming what was tried (the port, the device it led to,
// the speed, the address) and what is wrong, with advice; the text report as well, without a
// crash.
TEST_P(DoctorPortTrouble, SaysWhatWasTriedAndWhyItWouldNotOpen) {
  const PortCase& row = GetParam();
  TempDir config;
  std::filesystem::create_directories(config.path() / "quennet" / "ports");
  const std::string port = row.port(config.path());
  if (port.empty()) GTEST_SKIP() << "the device this case needs absent is present here";
  const std::vector<std::string> env{"XDG_CONFIG_HOME=" + config.path().string()};

  const ProgramRun run = run_quennet({"--json", "doctor", "--reader", "serial:" + port}, Stdout::Pipe, env);
  ASSERT_EQ(run.status, 3) << run.out << run.err;
  const Json report = Json::parse(run.out);
  EXPECT_FALSE(report["found"].get<bool>());
  const Json& link = report["link"];
  EXPECT_EQ(link["port"], port);
  EXPECT_FALSE(link["device"].get<std::string>().empty());
  EXPECT_EQ(link["address"], 255);
  EXPECT_EQ(link["tried"], Json::parse(R"([{"speed":115200,"result":"open_failed"}])"));
  EXPECT_EQ(link["open"]["trouble"], row.trouble);
  ASSERT_EQ(report["problems"].size(), 1u);
  EXPECT_NE(report["problems"][0].get<std::string>().find(row.problem), std::string::npos) << report.dump();
  ASSERT_FALSE(report["next"].empty());
  EXPECT_NE(report["next"].dump().find(row.advice), std::string::npos) << report["next"].dump();

  const ProgramRun text = run_quennet({"doctor", "--reader", "serial:" + port}, Stdout::Pipe, env);
  EXPECT_EQ(text.status, 3) << text.err;
  EXPECT_NE(text.out.find("tried 115200 open_failed (version request to address 255)"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find(row.problem), std::string::npos) << text.out;
}

// A COMn name whose kernel device is absent here (COM64 is /dev/ttyUSB31); empty when present.
std::string absent_com64(const std::filesystem::path&) {
  return std::filesystem::exists("/dev/ttyUSB31") ? "" : "COM64";
}

INSTANTIATE_TEST_SUITE_P(
    Cli, DoctorPortTrouble,
    ::testing::Values(
        PortCase{"NoSuchDevice", [](const auto& config) { return (config / "ttyUSB0").string(); }, "port_missing",
                 "ttyUSB0 does not exist", "quennet ports lists the serial ports"},
        PortCase{"ComNameWithoutALink", absent_com64, "port_missing",
                 "COM64 leads to /dev/ttyUSB31, which does not exist, and there is no link ", "ln -s DEVICE "},
        PortCase{"ComNameLinkedToNothing",
                 [](const auto& config) {
                   std::filesystem::create_symlink(config / "unplugged", config / "quennet" / "ports" / "com40");
                   return std::string("COM40");
                 },
                 "port_link_broken", "unplugged, which does not exist", "ln -sf DEVICE "},
        PortCase{"NotATerminal", [](const auto&) { return std::string("/dev/null"); }, "port_not_a_terminal",
                 "/dev/null is not a terminal", "Name the reader's serial device"},
        PortCase{"AFolder", [](const auto& config) { return config.string(); }, "port_not_a_terminal",
                 "is not a device", "Name the reader's serial device"}),
    [](const auto& port) { return std::string(port.param.label); });

// Another program holds the port (here the test itself, locked as the library locks a port it
// opens): busy.
TEST(DoctorPortHeld, SaysAnotherProgramHoldsIt) {
  SimulatedReader reader(LinkKind::Pty);
  const std::string device = reader.name().substr(std::string("serial:").size());
  const int held = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  int status = -1;
  const Json report = doctor(reader.name(), {}, status);
  ::close(held);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(report["link"]["open"]["trouble"], "port_busy");
  EXPECT_NE(report["problems"][0].get<std::string>().find("is held by another program"), std::string::npos);
  EXPECT_NE(report["next"][0].get<std::string>().find("fuser -v " + device), std::string::npos);
  EXPECT_TRUE(reader.sim.received_frames().empty());
}

// A pseudo-terminal whose far side closes as soon as the first byte arrives: the port goes away
// in the middle of the speed search, as an adapter pulled out does. The terminal side stays open
// here until then, so that the far side sees the byte and not a hang-up.
class VanishingPty {
 public:
  VanishingPty() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    // Not handed to the program: a copy there would keep the terminal alive.
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    path_ = ::ttyname(slave_);
    watcher_ = std::thread([this] {
      pollfd input{master_, POLLIN, 0};
      ::poll(&input, 1, 20000);
      ::close(master_);
      ::close(slave_);
    });
  }
  ~VanishingPty() { watcher_.join(); }
  VanishingPty(const VanishingPty&) = delete;
  VanishingPty& operator=(const VanishingPty&) = delete;
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::thread watcher_;
};

TEST(DoctorPortGone, InTheMiddleOfTheSearch) {
  const VanishingPty pty;
  int status = -1;
  const Json report = doctor("serial:" + pty.path(), {}, status);
  EXPECT_EQ(status, 3) << report.dump();
  const Json& tried = report["link"]["tried"];
  ASSERT_EQ(tried.size(), 2u) << report.dump();
  EXPECT_EQ(tried[0]["speed"], 115200);
  EXPECT_EQ(tried[1], Json::parse(R"({"speed":57600,"result":"open_failed"})"));
  EXPECT_EQ(report["link"]["open"]["trouble"], "port_missing");
  EXPECT_NE(report["problems"][0].get<std::string>().find("went away or was taken during the search"),
            std::string::npos)
      << report.dump();
}

// ---- --addr ---------------------------------------------------------------------------------

struct AddressCase {
  const char* label;
  const char* requested;
  int status;
  bool not_answered;  // the finding that the requested address got no answer
};
void PrintTo(const AddressCase& address, std::ostream* out) { *out << address.label; }

class DoctorAddress : public ::testing::TestWithParam<AddressCase> {};

// A reader that answers only at its own address 7 (and 255).
TEST_P(DoctorAddress, ChecksTheAddressGiven) {
  SimulatedReader reader(LinkKind::Pty);
  reader.sim.set_address(std::uint8_t{7});
  const AddressCase& row = GetParam();
  const ProgramRun run =
      run_quennet({"--json", "--addr", row.requested, "doctor", "--reader", reader.name(), "--exchanges", "2"});
  EXPECT_EQ(run.status, row.status) << run.out;
  const Json report = Json::parse(run.out);
  EXPECT_EQ(report["address"], 7);
  const std::vector<std::string> ids = ids_of(report["findings"]);
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "address_not_answered") != ids.end(), row.not_answered);
  EXPECT_EQ(report["exchanges"]["answered"], 2);
  if (row.not_answered) {
    EXPECT_NE(report["findings"].dump().find("Address 3 got no answer; the reader answers at address 7"),
              std::string::npos)
        << report.dump();
    EXPECT_NE(report["next"].dump().find("Use --addr 7"), std::string::npos) << report["next"].dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, DoctorAddress,
                         ::testing::Values(AddressCase{"Wrong", "3", 7, true}, AddressCase{"Its own", "7", 0, false},
                                           AddressCase{"Any", "255", 0, false}),
                         [](const auto& address) {
                           std::string name = address.param.label;
                           name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                           return name;
                         });

// ---- The way to doctor from a failed command --------------------------------------------------

struct HintCase {
  const char* label;
  LinkKind link;
  std::function<void(SimulatedReader&)> setup;
  int status;
  bool hint;  // the text names `quennet doctor --reader ...`
};
void PrintTo(const HintCase& hint, std::ostream* out) { *out << hint.label; }

class DoctorHint : public ::testing::TestWithParam<HintCase> {};

// A link fault's message points to doctor; a reader that answered and refused does not need it.
// The JSON's error stays the message alone.
TEST_P(DoctorHint, LinkFaultsPointToDoctor) {
  const HintCase& row = GetParam();
  SimulatedReader reader(row.link);
  row.setup(reader);
  const ProgramRun text = run_quennet({"--reader", reader.name(), "--addr", "9", "version"});
  EXPECT_EQ(text.status, row.status) << text.err;
  // The reader as the program spells it out: a serial one with its speed.
  const std::string doctor = "; quennet doctor --reader " + reader.name() +
                             (row.link == LinkKind::Pty ? "@115200" : "") + " --addr 9 tells why";
  EXPECT_EQ(text.err.find(doctor) != std::string::npos, row.hint) << text.err;
  const ProgramRun json = run_quennet({"--json", "--reader", reader.name(), "--addr", "9", "version"});
  EXPECT_EQ(Json::parse(json.out)["error"].get<std::string>().find("quennet doctor"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, DoctorHint,
    ::testing::Values(
        HintCase{"SerialAtAnotherSpeed", LinkKind::Pty, [](SimulatedReader& r) { r.sim.set_line_speed(9600); }, 5,
                 true},
        HintCase{"SerialWrongChecksum", LinkKind::Pty,
                 [](SimulatedReader& r) { r.sim.set_fault(sim::parse_fault_rule("all:bad-checksum")); }, 5, true},
        HintCase{"SerialRefusal", LinkKind::Pty,
                 [](SimulatedReader& r) { r.sim.set_fault(sim::parse_fault_rule("all:status=5")); }, 5, false},
        HintCase{"TcpWrongChecksum", LinkKind::Tcp,
                 [](SimulatedReader& r) { r.sim.set_fault(sim::parse_fault_rule("all:bad-checksum")); }, 5, false}),
    [](const auto& hint) { return std::string(hint.param.label); });

TEST(DoctorHintOpen, ARefusedConnectionPointsToDoctor) {
  const testing_support::ClosedPort closed;
  const std::string name = "tcp:127.0.0.1:" + std::to_string(closed.port());
  const ProgramRun run = run_quennet({"--reader", name, "version"});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("; quennet doctor --reader " + name + " tells why"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace quennet::cli::test
