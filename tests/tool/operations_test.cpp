// Read, Set and Reset over both links against the simulated reader: the log, the buttons,
// the values shown and the reader's memory afterwards.
#include "dialog_fixture.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <string_view>

namespace velmora::testing_support {
namespace {

namespace qs = quennet::sim;
using qs::Fault;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The reader's own addresses, not the tool's: the two must agree.
constexpr int kMac = qs::parameter::kMac;
constexpr int kDestination = qs::parameter::kDestinationIp;

constexpr const char* kReading = "Reading----------------------------";
constexpr const char* kWriting = "Writing----------------------------";

struct ReaderSettings {
  Bytes mac;
  qs::NetworkBlock block;
  Bytes destination;  // address, then the port low byte first
};

const ReaderSettings kSettings{{0x00, 0xE0, 0x4C, 0x55, 0x48, 0x0A},
                               {{192, 168, 1, 200}, {255, 255, 255, 0}, {192, 168, 1, 1}, 300},
                               {10, 0, 0, 254, 0x2C, 0x01}};
const ReaderSettings kOtherSettings{{0x02, 0x11, 0x22, 0x33, 0x44, 0x55},
                                    {{10, 1, 2, 3}, {255, 0, 0, 0}, {10, 1, 2, 1}, 7},
                                    {172, 16, 0, 9, 0x39, 0x30}};

// The texts the dialog shows for kSettings and kOtherSettings.
struct Shown {
  const char* mac;
  const char* ip;
  const char* mask;
  const char* gateway;
  const char* value16;
  const char* dest_ip;
  const char* dest_port;
};
constexpr Shown kSettingsShown{"00E04C55480A", "192.168.1.200", "255.255.255.0", "192.168.1.1",
                               "300",          "10.0.0.254",    "300"};
constexpr Shown kOtherShown{"021122334455", "10.1.2.3", "255.0.0.0", "10.1.2.1", "7", "172.16.0.9", "12345"};

Fault status_error() {
  Fault fault;
  fault.status = 0x04;
  return fault;
}

Fault bad_checksum() {
  Fault fault;
  fault.bad_checksum = true;
  return fault;
}

Fault silent_after(std::size_t frames) {
  Fault fault;
  fault.silent_after = frames;
  return fault;
}

class Settings : public DialogFixture {
 protected:
  // `fault` on the parameter frames (`code`) for addresses first .. last only: the MAC run or
  // the destination run of a Read or Set, the other left alone. The simulator tells each frame
  // it receives to its trace before it picks the frame's fault, so the choice is made per frame.
  void fault_parameters(std::uint8_t code, int first, int last, const Fault& fault) {
    sim.set_trace_sink([this, code, first, last, fault](std::string_view line) {
      // "rx 0A FF 03 24 B0 ..": the command code is the fourth byte, the address the fifth.
      const auto byte = [line](std::size_t i) { return std::stoi(std::string(line.substr(3 + 3 * i, 2)), nullptr, 16); };
      if (line.substr(0, 3) != "rx " || line.size() < 3 + 3 * 5 || byte(3) != code) return;
      const int address = byte(4);
      sim.set_fault(code, address >= first && address <= last ? fault : Fault{});
    });
  }
  void put(const ReaderSettings& settings) {
    qs::ReaderModel& model = sim.model();
    for (std::size_t i = 0; i < 6; ++i) {
      model.set_parameter(static_cast<std::uint8_t>(kMac + i), settings.mac[i]);
      model.set_parameter(static_cast<std::uint8_t>(kDestination + i), settings.destination[i]);
    }
    model.set_network_block(settings.block);
  }
  Bytes memory(int first, int count) const {
    const auto all = sim.model().parameters();
    return Bytes(all.begin() + first, all.begin() + first + count);
  }
  void expect_shown(const Shown& shown) const {
    EXPECT_EQ(host.text(id::kMac), shown.mac);
    EXPECT_EQ(host.text(id::kIp), shown.ip);
    EXPECT_EQ(host.text(id::kMask), shown.mask);
    EXPECT_EQ(host.text(id::kGateway), shown.gateway);
    EXPECT_EQ(host.text(id::kValue16), shown.value16);
    EXPECT_EQ(host.text(id::kDestIp), shown.dest_ip);
    EXPECT_EQ(host.text(id::kDestPort), shown.dest_port);
  }
  // Reads kSettings into the dialog and leaves an empty log and no frames behind.
  void read_settings() {
    put(kSettings);
    host.click(id::kRead);
    expect_shown(kSettingsShown);
    host.click(id::kClear);
    sim.clear_received();
  }
  // Parameter write frames for addresses first .. first + count - 1.
  std::size_t writes_to(int first, int count) const {
    std::size_t n = 0;
    for (const Bytes& frame : frames(0x23))
      if (frame[4] >= first && frame[4] < first + count) ++n;
    return n;
  }
};

// The same tests over both links, each starting connected with an empty log.
class Operations : public Settings, public testing::WithParamInterface<Link> {
 protected:
  void SetUp() override {
    start_serial();
    open_dialog();
    connect(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    host.click(id::kClear);
    sim.clear_received();
  }
  bool tcp() const { return GetParam() == Link::Tcp; }
  // What a fully answered Set logs.
  std::vector<std::string> set_log() const {
    return tcp() ? log_of({kWriting, "Mac Set Suc.", "Net Set Suc.", "Net Set Suc."})
                 : log_of({kWriting, "Set Mac Suc."});
  }
};

INSTANTIATE_TEST_SUITE_P(Links, Operations, testing::Values(Link::Tcp, Link::Pty), link_name);

// ---- Read

TEST_P(Operations, ReadShowsTheReadersSettings) {
  put(kSettings);
  ASSERT_TRUE(host.click(id::kRead));
  EXPECT_EQ(log(), tcp() ? log_of({kReading, "Mac Read Suc."}) : log_of({kReading}));
  expect_shown(kSettingsShown);
  EXPECT_EQ(host.control(id::kRead).texts_set, (std::vector<std::string>{"Reading...", "Read"}));
  const std::vector<bool>& enabled = host.control(id::kRead).enabled_set;
  ASSERT_GE(enabled.size(), 2u);
  EXPECT_EQ(std::vector<bool>(enabled.end() - 2, enabled.end()), (std::vector<bool>{false, true}));
  EXPECT_TRUE(host.enabled(id::kRead));
  // The MAC and the destination one byte a frame, the block in one.
  EXPECT_EQ(frames(0x24).size(), 12u);
  EXPECT_EQ(frames(0x2B).size(), 1u);
}

TEST_P(Operations, ReadTakesRepliesThatArriveInPieces) {
  put(kSettings);
  Fault split;
  split.split = 3;
  split.gap = 20ms;
  sim.set_fault(std::nullopt, split);
  host.click(id::kRead);
  EXPECT_EQ(log(), tcp() ? log_of({kReading, "Mac Read Suc."}) : log_of({kReading}));
  expect_shown(kSettingsShown);
}

struct ReadFailure {
  const char* name;
  std::uint8_t code;
  int first, last;  // the parameter addresses the fault hits (0x24 only)
  Fault fault;
  std::vector<std::string> tcp_log;
  std::vector<std::string> serial_log;
  // The failed step's controls, blank afterwards; the others show what this Read got.
  std::vector<int> blank;
  std::size_t parameter_frames;  // a refused run stops at its first frame
};

// Each step that fails says so and blanks its own fields, whatever an earlier Read showed
// there; the other steps still run and show their values.
TEST_P(Operations, AFailedReadStepSaysSoAndBlanksItsFields) {
  const std::vector<int> mac{id::kMac};
  const std::vector<int> block{id::kIp, id::kMask, id::kGateway, id::kValue16};
  const std::vector<int> destination{id::kDestIp, id::kDestPort};
  const ReadFailure cases[] = {
      {"MacStatus", 0x24, kMac, kMac + 5, status_error(), log_of({kReading, "Mac Read Failed."}),
       log_of({kReading, "Mac Read Failed."}), mac, 7},
      {"BlockStatus", 0x2B, 0, 0, status_error(), log_of({kReading, "Mac Read Suc.", "Net Read Failed."}),
       log_of({kReading, "Net Read Failed."}), block, 12},
      {"BlockChecksum", 0x2B, 0, 0, bad_checksum(), log_of({kReading, "Mac Read Suc.", "Net Read Failed."}),
       log_of({kReading, "Net Read Failed."}), block, 12},
      {"DestinationChecksum", 0x24, kDestination, kDestination + 5, bad_checksum(),
       log_of({kReading, "Mac Read Suc.", "Dist Read Failed."}), log_of({kReading, "Dist Read Failed."}), destination, 7},
      // Both parameter runs fail; the block between them is read.
      {"EveryParameterFrame", 0x24, 0, 255, status_error(),
       log_of({kReading, "Mac Read Failed.", "Dist Read Failed."}), log_of({kReading, "Mac Read Failed.", "Dist Read Failed."}),
       {id::kMac, id::kDestIp, id::kDestPort}, 2},
  };
  const std::map<int, const char*> other_shown{
      {id::kMac, kOtherShown.mac},         {id::kIp, kOtherShown.ip},           {id::kMask, kOtherShown.mask},
      {id::kGateway, kOtherShown.gateway}, {id::kValue16, kOtherShown.value16}, {id::kDestIp, kOtherShown.dest_ip},
      {id::kDestPort, kOtherShown.dest_port}};
  for (const ReadFailure& c : cases) {
    SCOPED_TRACE(c.name);
    read_settings();
    put(kOtherSettings);
    if (c.code == 0x24) fault_parameters(c.code, c.first, c.last, c.fault);
    else sim.set_fault(c.code, c.fault);
    host.click(id::kRead);
    EXPECT_EQ(log(), tcp() ? c.tcp_log : c.serial_log);
    for (const auto& [control, shown] : other_shown) {
      const bool blank = std::find(c.blank.begin(), c.blank.end(), control) != c.blank.end();
      EXPECT_EQ(host.text(control), blank ? "" : shown) << control;
    }
    // Every step was tried.
    EXPECT_EQ(frames(0x24).size(), c.parameter_frames);
    EXPECT_EQ(frames(0x2B).size(), 1u);
    EXPECT_EQ(host.text(id::kRead), "Read");
    expect_state(tcp() ? kTcpLink : kSerialLink);
    sim.set_trace_sink({});
    sim.clear_faults();
  }
}

// One link, and faults that cost a time-out each.
class Timeouts : public Settings {
 protected:
  void open(Link link) {
    start_serial();
    open_dialog();
    connect(link);
    read_settings();
  }
};

TEST_F(Timeouts, ReadOverTcpStopsTheMacRunAtItsFirstUnansweredFrame) {
  open(Link::Tcp);
  put(kOtherSettings);
  sim.set_fault(0x24, silent_after(3));
  host.click(id::kRead);
  // The destination's first frame goes unanswered too.
  EXPECT_EQ(log(), log_of({kReading, "Mac Read Failed.", "Dist Read Failed."}));
  // Nothing of a failed run is shown, nor what an earlier Read showed.
  EXPECT_EQ(host.text(id::kMac), "");
  EXPECT_EQ(host.text(id::kDestIp), "");
  EXPECT_EQ(host.text(id::kIp), kOtherShown.ip);
  // Frames for 176 to 179, then the destination's first frame.
  const auto reads = frames(0x24);
  ASSERT_EQ(reads.size(), 5u);
  EXPECT_EQ(reads[3][4], 179);
  EXPECT_EQ(reads[4][4], 182);
}

TEST_F(Timeouts, ASilentSerialBlockReadShowsNoAddresses) {
  open(Link::Pty);
  Fault silent;
  silent.silent = true;
  sim.set_fault(0x2B, silent);
  host.click(id::kRead);
  EXPECT_EQ(log(), log_of({kReading, "Net Read Failed."}));
  for (const int address : {id::kIp, id::kMask, id::kGateway, id::kValue16}) EXPECT_EQ(host.text(address), "") << address;
  EXPECT_EQ(host.text(id::kMac), kSettingsShown.mac);
  EXPECT_EQ(host.text(id::kDestIp), kSettingsShown.dest_ip);
}

// ---- Set

TEST_P(Operations, ReadThenSetWritesEveryValueBackUnchanged) {
  put(kSettings);
  host.click(id::kRead);
  const auto memory_read = sim.model().parameters();
  host.click(id::kClear);
  put(kOtherSettings);

  ASSERT_TRUE(host.click(id::kSet));
  EXPECT_EQ(log(), set_log());
  EXPECT_EQ(sim.model().parameters(), memory_read);
  EXPECT_EQ(sim.model().network_block(), kSettings.block);
  EXPECT_EQ(host.control(id::kSet).texts_set, (std::vector<std::string>{"Writing....", "Write"}));
  EXPECT_TRUE(host.enabled(id::kSet));
  expect_shown(kSettingsShown);
}

struct TypedValues {
  const char* name;
  const char* mac;
  const char* ip;
  const char* dest_ip;
  const char* dest_port;
  const char* value16;
  Bytes mac_bytes;
  std::array<std::uint8_t, 4> ip_bytes;
  Bytes destination;
  std::uint16_t value16_written;
};

const TypedValues kTyped[] = {
    {"LowerCaseMac", "00e04c554800", "192.168.1.200", "10.0.0.254", "300", "300",
     {0x00, 0xE0, 0x4C, 0x55, 0x48, 0x00}, {0xC0, 0xA8, 0x01, 0xC8}, {10, 0, 0, 254, 0x2C, 0x01}, 300},
    {"EmptyPortAndValue", "00E04C554800", "1.2.3.4", "4.3.2.1", "", "",
     {0x00, 0xE0, 0x4C, 0x55, 0x48, 0x00}, {1, 2, 3, 4}, {4, 3, 2, 1, 0, 0}, 0},
    {"HighestPort", "FFFFFFFFFFFF", "10.0.0.254", "255.255.255.255", "65535", "65535",
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {10, 0, 0, 254}, {255, 255, 255, 255, 0xFF, 0xFF}, 65535},
    // Only the low 16 bits of the block's value travel.
    {"WideValue", "0A0B0C0D0E0F", "0.0.0.0", "0.0.0.0", "0", "70000",
     {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 70000 & 0xFFFF},
};

TEST_P(Operations, SetWritesWhatWasTyped) {
  for (const TypedValues& c : kTyped) {
    SCOPED_TRACE(c.name);
    put(kOtherSettings);
    host.set_text(id::kMac, c.mac);
    host.set_text(id::kIp, c.ip);
    host.set_text(id::kMask, "255.255.255.0");
    host.set_text(id::kGateway, "192.168.1.1");
    host.set_text(id::kDestIp, c.dest_ip);
    host.set_text(id::kDestPort, c.dest_port);
    host.set_text(id::kValue16, c.value16);
    host.click(id::kSet);

    EXPECT_EQ(log(), set_log());
    EXPECT_EQ(memory(kMac, 6), c.mac_bytes);
    EXPECT_EQ(memory(kDestination, 6), c.destination);
    const qs::NetworkBlock block = sim.model().network_block();
    EXPECT_EQ(block.ip, c.ip_bytes);
    EXPECT_EQ(block.mask, (std::array<std::uint8_t, 4>{255, 255, 255, 0}));
    EXPECT_EQ(block.gateway, (std::array<std::uint8_t, 4>{192, 168, 1, 1}));
    EXPECT_EQ(block.value16, c.value16_written);
    host.click(id::kClear);
  }
}

TEST_P(Operations, AMacOtherThanTwelveHexDigitsIsNeverWritten) {
  read_settings();
  put(kOtherSettings);
  for (const char* mac : {"00E04C55480", "00E04C55480G", "00E04C5548000", "", "00E04C55 800"}) {
    SCOPED_TRACE(mac);
    host.set_text(id::kMac, mac);
    host.click(id::kSet);
    EXPECT_EQ(memory(kMac, 6), kOtherSettings.mac);
    EXPECT_EQ(writes_to(kMac, 6), 0u);
    if (tcp()) {
      // Nothing at all is written.
      EXPECT_EQ(log(), log_of({kWriting, "Mac Error"}));
      EXPECT_TRUE(sim.received_frames().empty());
      EXPECT_EQ(sim.model().network_block(), kOtherSettings.block);
    } else {
      // The MAC step is skipped without a word; the rest is written.
      EXPECT_EQ(log(), log_of({kWriting}));
      EXPECT_EQ(sim.model().network_block(), kSettings.block);
      EXPECT_EQ(memory(kDestination, 6), kSettings.destination);
      put(kOtherSettings);
    }
    EXPECT_EQ(host.text(id::kSet), "Write");
    EXPECT_TRUE(host.enabled(id::kSet));
    host.click(id::kClear);
    sim.clear_received();
  }
}

TEST_P(Operations, ADestinationPortAbove65535IsNeverWritten) {
  read_settings();
  put(kOtherSettings);
  for (const char* port : {"65536", "99999"}) {
    SCOPED_TRACE(port);
    host.set_text(id::kDestPort, port);
    host.click(id::kSet);
    EXPECT_EQ(log(), tcp() ? log_of({kWriting, "Mac Set Suc.", "Net Set Suc.", "Net Set Failed."})
                           : log_of({kWriting, "Set Mac Suc.", "Net Set Failed."}));
    EXPECT_EQ(writes_to(kDestination, 6), 0u);
    EXPECT_EQ(memory(kDestination, 6), kOtherSettings.destination);
    EXPECT_EQ(memory(kMac, 6), kSettings.mac);
    EXPECT_EQ(sim.model().network_block(), kSettings.block);
    put(kOtherSettings);
    host.click(id::kClear);
    sim.clear_received();
  }
}

// Set goes on with a field over its limit, and every collection of the fields warns of it
// again: four collections over TCP, one per step over the serial link.
TEST_P(Operations, SetWarnsOfAFieldTooLongAtEveryCollection) {
  read_settings();
  host.set_text(id::kDestPort, "123456");
  host.click(id::kSet);
  const std::vector<std::string> warning(tcp() ? 4 : 3, "请输入不多于 5 个的字符。");
  EXPECT_EQ(host.warnings(), warning);
  EXPECT_EQ(memory(kMac, 6), kSettings.mac);
  EXPECT_EQ(writes_to(kDestination, 6), 0u);
}

struct WriteFailure {
  const char* name;
  std::uint8_t code;
  int first, last;  // the parameter addresses the fault hits (0x23 only)
  Fault fault;
  std::vector<std::string> tcp_log;
  std::vector<std::string> serial_log;
};

// Each write that fails says so on either link (over serial a successful network or destination
// write says nothing), and the writes after it go on.
TEST_P(Operations, SetReportsFailedWritesAndGoesOn) {
  const WriteFailure cases[] = {
      {"MacStatus", 0x23, kMac, kMac + 5, status_error(),
       log_of({kWriting, "Mac Set Failed.", "Net Set Suc.", "Net Set Suc."}), log_of({kWriting, "Set Mac Failed."})},
      {"MacChecksum", 0x23, kMac, kMac + 5, bad_checksum(),
       log_of({kWriting, "Mac Set Failed.", "Net Set Suc.", "Net Set Suc."}), log_of({kWriting, "Set Mac Failed."})},
      {"BlockStatus", 0x2C, 0, 0, status_error(), log_of({kWriting, "Mac Set Suc.", "Net Set Failed.", "Net Set Suc."}),
       log_of({kWriting, "Set Mac Suc.", "Net Set Failed."})},
      {"BlockChecksum", 0x2C, 0, 0, bad_checksum(),
       log_of({kWriting, "Mac Set Suc.", "Net Set Failed.", "Net Set Suc."}), log_of({kWriting, "Set Mac Suc.", "Net Set Failed."})},
      {"DestinationStatus", 0x23, kDestination, kDestination + 5, status_error(),
       log_of({kWriting, "Mac Set Suc.", "Net Set Suc.", "Net Set Failed."}), log_of({kWriting, "Set Mac Suc.", "Net Set Failed."})},
      {"EveryParameterFrame", 0x23, 0, 255, status_error(),
       log_of({kWriting, "Mac Set Failed.", "Net Set Suc.", "Net Set Failed."}),
       log_of({kWriting, "Set Mac Failed.", "Net Set Failed."})},
  };
  read_settings();
  for (const WriteFailure& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.code == 0x23) fault_parameters(c.code, c.first, c.last, c.fault);
    else sim.set_fault(c.code, c.fault);
    host.click(id::kSet);
    EXPECT_EQ(log(), tcp() ? c.tcp_log : c.serial_log);
    // A refused parameter write stops its run at the first frame; the block is one frame.
    const auto hit = [&c](int first) { return c.code == 0x23 && c.first <= first && first <= c.last; };
    EXPECT_EQ(frames(0x2C).size(), 1u);
    EXPECT_EQ(writes_to(kMac, 6), hit(kMac) ? 1u : 6u);
    EXPECT_EQ(writes_to(kDestination, 6), hit(kDestination) ? 1u : 6u);
    EXPECT_EQ(host.text(id::kSet), "Write");
    expect_state(tcp() ? kTcpLink : kSerialLink);
    sim.set_trace_sink({});
    sim.clear_faults();
    sim.clear_received();
    host.click(id::kClear);
  }
}

struct BlankAddress {
  const char* name;
  std::vector<int> blank;
  std::vector<std::string> tcp_log;
  std::vector<std::string> serial_log;
  bool block_sent;
  bool destination_sent;
};

// A blank address control is not 0.0.0.0: the block that needs it is left out, "Net Error"
// stands in its place in the log, and the other blocks are written.
TEST_P(Operations, ABlankAddressLeavesItsBlockOut) {
  const BlankAddress cases[] = {
      {"Ip", {id::kIp}, log_of({kWriting, "Mac Set Suc.", "Net Error", "Net Set Suc."}),
       log_of({kWriting, "Set Mac Suc.", "Net Error"}), false, true},
      {"Mask", {id::kMask}, log_of({kWriting, "Mac Set Suc.", "Net Error", "Net Set Suc."}),
       log_of({kWriting, "Set Mac Suc.", "Net Error"}), false, true},
      {"Gateway", {id::kGateway}, log_of({kWriting, "Mac Set Suc.", "Net Error", "Net Set Suc."}),
       log_of({kWriting, "Set Mac Suc.", "Net Error"}), false, true},
      {"DestIp", {id::kDestIp}, log_of({kWriting, "Mac Set Suc.", "Net Set Suc.", "Net Error"}),
       log_of({kWriting, "Set Mac Suc.", "Net Error"}), true, false},
      {"IpAndDestIp", {id::kIp, id::kDestIp}, log_of({kWriting, "Mac Set Suc.", "Net Error", "Net Error"}),
       log_of({kWriting, "Set Mac Suc.", "Net Error", "Net Error"}), false, false},
  };
  read_settings();
  for (const BlankAddress& c : cases) {
    SCOPED_TRACE(c.name);
    put(kOtherSettings);
    for (const int control : c.blank) host.set_text(control, "");
    host.click(id::kSet);
    EXPECT_EQ(log(), tcp() ? c.tcp_log : c.serial_log);
    EXPECT_EQ(memory(kMac, 6), kSettings.mac);
    EXPECT_EQ(frames(0x2C).size(), c.block_sent ? 1u : 0u);
    EXPECT_EQ(sim.model().network_block(), c.block_sent ? kSettings.block : kOtherSettings.block);
    EXPECT_EQ(writes_to(kDestination, 6), c.destination_sent ? 6u : 0u);
    EXPECT_EQ(memory(kDestination, 6), c.destination_sent ? kSettings.destination : kOtherSettings.destination);
    EXPECT_EQ(host.text(id::kSet), "Write");
    // Set puts nothing into a blank control.
    for (const int control : c.blank) EXPECT_EQ(host.text(control), "") << control;
    for (const int control : c.blank)
      host.set_text(control, control == id::kDestIp ? kSettingsShown.dest_ip : kSettingsShown.ip);
    host.set_text(id::kMask, kSettingsShown.mask);
    host.set_text(id::kGateway, kSettingsShown.gateway);
    sim.clear_received();
    host.click(id::kClear);
  }
}

// A Set after a Read whose network and destination steps failed writes only what this Read got:
// never the blanks as zeros, never what an earlier Read showed.
TEST_P(Operations, SetAfterAFailedReadWritesOnlyWhatTheReadGot) {
  read_settings();
  put(kOtherSettings);
  sim.set_fault(0x2B, status_error());
  fault_parameters(0x24, kDestination, kDestination + 5, status_error());
  host.click(id::kRead);
  sim.set_trace_sink({});
  sim.clear_faults();
  sim.clear_received();
  host.click(id::kClear);

  host.click(id::kSet);
  EXPECT_EQ(log(), tcp() ? log_of({kWriting, "Mac Set Suc.", "Net Error", "Net Error"})
                         : log_of({kWriting, "Set Mac Suc.", "Net Error", "Net Error"}));
  EXPECT_TRUE(frames(0x2C).empty());
  EXPECT_EQ(writes_to(kDestination, 6), 0u);
  EXPECT_EQ(memory(kMac, 6), kOtherSettings.mac);
  EXPECT_EQ(sim.model().network_block(), kOtherSettings.block);
  EXPECT_EQ(memory(kDestination, 6), kOtherSettings.destination);
}

TEST_F(Timeouts, SetOverTcpStopsTheMacRunAtItsFirstUnansweredFrame) {
  open(Link::Tcp);
  host.set_text(id::kMac, "111111111111");
  sim.set_fault(0x23, silent_after(3));
  host.click(id::kSet);
  EXPECT_EQ(log(), log_of({kWriting, "Mac Set Failed.", "Net Set Suc.", "Net Set Failed."}));
  // The reader took the fourth byte too; only its answer never came.
  EXPECT_EQ(memory(kMac, 6), (Bytes{0x11, 0x11, 0x11, 0x11, 0x48, 0x0A}));
  // Frames for 176 to 179, then the destination's first frame.
  const auto writes = frames(0x23);
  ASSERT_EQ(writes.size(), 5u);
  EXPECT_EQ(writes[3][4], 179);
  EXPECT_EQ(writes[4][4], 182);
}

TEST_F(Timeouts, ASilentSerialReaderFailsTheMacWrite) {
  open(Link::Pty);
  host.set_text(id::kMac, "111111111111");
  // A port no one could type keeps the destination off the wire, so one time-out is waited.
  host.set_text(id::kDestPort, "70000");
  sim.set_fault(0x23, silent_after(3));
  host.click(id::kSet);
  EXPECT_EQ(log(), log_of({kWriting, "Set Mac Failed.", "Net Set Failed."}));
  // The reader took the fourth byte too; only its answer never came.
  EXPECT_EQ(memory(kMac, 6), (Bytes{0x11, 0x11, 0x11, 0x11, 0x48, 0x0A}));
  EXPECT_EQ(frames(0x23).size(), 4u);
  EXPECT_EQ(frames(0x2C).size(), 1u);
}

// ---- Reset

TEST_P(Operations, ResetClosesTheLinkAtTheNextTick) {
  ASSERT_TRUE(host.click(id::kReset));
  EXPECT_EQ(log(), tcp() ? log_of({}) : log_of({"Reset"}));
  EXPECT_EQ(sim.model().reset_count(), 1u);
  // Open until the tick.
  expect_state(tcp() ? kTcpLink : kSerialLink);
  EXPECT_EQ(dlg.globals().g_resetPending, 1);

  ASSERT_TRUE(host.tick(kConnectionTimer));
  expect_state(tcp() ? kClosedAfterTcpReset : kClosedAfterSerialReset);
  EXPECT_EQ(dlg.globals().g_resetPending, 0);
  EXPECT_FALSE(host.tick(kConnectionTimer));
  EXPECT_EQ(log(), tcp() ? log_of({}) : log_of({"Reset"}));

  // The next connect uses the same kind of link.
  EXPECT_FALSE(host.click(tcp() ? id::kComRadio : id::kLanRadio));
  connect(GetParam());
  expect_state(tcp() ? kTcpLink : kSerialLink);
}

TEST_P(Operations, AFailedResetClosesTheLinkAllTheSame) {
  for (const Fault& fault : {status_error(), bad_checksum()}) {
    sim.set_fault(0x21, fault);
    host.click(id::kReset);
    // Over serial a failed reset logs an empty line; over TCP nothing is logged either way.
    EXPECT_EQ(log(), tcp() ? log_of({}) : log_of({""}));
    host.tick(kConnectionTimer);
    expect_state(tcp() ? kClosedAfterTcpReset : kClosedAfterSerialReset);
    connect(GetParam());
    host.click(id::kClear);
  }
}

TEST_P(Operations, ATickAfterResetAndDisconnectOnlyStopsTheTimer) {
  host.click(id::kReset);
  host.click(id::kConnect);
  expect_state(kIdle);
  EXPECT_TRUE(host.tick(kConnectionTimer));
  expect_state(kIdle);
  EXPECT_FALSE(host.timer(kConnectionTimer).running);
  EXPECT_EQ(dlg.globals().g_resetPending, 0);
}

}  // namespace
}  // namespace velmora::testing_support
