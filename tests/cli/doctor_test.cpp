// `quennet doctor` and the settings check of `settings set`, end to end against simulated
// readers on 127.0.0.1 and on pseudo-terminals.
#include "program.h"

#include <quennet/sim/fault.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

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

TEST(DoctorFleet, OneLinePerReader) {
  SimulatedReader good(LinkKind::Tcp);
  SimulatedReader odd(LinkKind::Tcp);
  sim::NetworkBlock block = odd.sim.model().network_block();
  block.mask = {255, 0, 255, 0};
  odd.sim.model().set_network_block(block);
  const TempFile inventory("good," + good.name() + "\nodd," + odd.name() + "\n");
  const ProgramRun run =
      run_quennet({"--json", "fleet", "--inventory", inventory.path(), "doctor", "--exchanges", "2"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::map<std::string, Json> by_name;
  for (const std::string& line : lines_of(run.out)) {
    const Json json = Json::parse(line);
    if (json.contains("name")) by_name[json["name"].get<std::string>()] = json;
  }
  ASSERT_EQ(by_name.size(), 2u) << run.out;
  EXPECT_TRUE(by_name["good"]["values"]["findings"].empty());
  EXPECT_EQ(by_name["odd"]["values"]["findings"], Json::array({"mask_not_contiguous"}));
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

}  // namespace
}  // namespace quennet::cli::test
