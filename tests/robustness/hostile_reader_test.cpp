// The library against readers that misbehave: each way ends within its time with its result,
// and the next command on the same link gets its own reply, not what the last one left behind.
#include "hostile_reader.h"
#include "simulated_reader.h"

#include <quennet/quennet.h>
#include <quennet/reader.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <tuple>

namespace quennet {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Side = HostileReader::Side;

constexpr std::uint8_t kVersionCode = 0x22;

// What the next command on the same link gets.
enum class Next { OwnReply, LinkGone };

struct HostileCase {
  const char* name;
  Misbehaviour first;
  std::chrono::milliseconds late;
  bool tcp_only;
  int result;  // of the first command
  Next next;
};

// The link's receive time-out, from which a late reply counts, and the longest a command may
// take against any of these readers: the wait for the line to be quiet that an earlier failure
// left to it (at most 1 s), the time-out, a reply dribbled over it, with room to spare for a
// loaded machine.
std::chrono::milliseconds receive_timeout(Side side) { return side == Side::Tcp ? 2000ms : 650ms; }
std::chrono::milliseconds longest(Side side) { return side == Side::Tcp ? 7s : 5s; }

const HostileCase kCases[] = {
    {"Silent", Misbehaviour::Silent, 0ms, false, QUENNET_ERR_RECEIVE, Next::OwnReply},
    {"OneByteASecond", Misbehaviour::OneByteASecond, 0ms, false, QUENNET_ERR_REPLY, Next::OwnReply},
    {"Late10ms", Misbehaviour::Late, 10ms, false, QUENNET_ERR_RECEIVE, Next::OwnReply},
    {"Late200ms", Misbehaviour::Late, 200ms, false, QUENNET_ERR_RECEIVE, Next::OwnReply},
    {"Late500ms", Misbehaviour::Late, 500ms, false, QUENNET_ERR_RECEIVE, Next::OwnReply},
    {"Garbage", Misbehaviour::Garbage, 0ms, false, QUENNET_ERR_REPLY, Next::OwnReply},
    {"BadHeaderThenGarbage", Misbehaviour::BadHeaderGarbage, 0ms, false, QUENNET_ERR_REPLY, Next::OwnReply},
    {"Truncated", Misbehaviour::Truncated, 0ms, false, QUENNET_ERR_REPLY, Next::OwnReply},
    {"StatusOnlyToAGet", Misbehaviour::StatusOnly, 0ms, false, QUENNET_ERR_REPLY, Next::OwnReply},
    {"WrongChecksum", Misbehaviour::WrongChecksum, 0ms, false, QUENNET_ERR_CHECKSUM, Next::OwnReply},
    {"ReplyTwice", Misbehaviour::ReplyTwice, 0ms, false, QUENNET_OK, Next::OwnReply},
    // A pty holds a few kilobytes, not a flood; a serial line cannot close or reset.
    {"Flood1MB", Misbehaviour::Flood, 0ms, true, QUENNET_ERR_REPLY, Next::OwnReply},
    {"CloseMidReply", Misbehaviour::CloseMidReply, 0ms, true, QUENNET_ERR_RECEIVE, Next::LinkGone},
    {"ResetMidReply", Misbehaviour::ResetMidReply, 0ms, true, QUENNET_ERR_RECEIVE, Next::LinkGone},
};

void PrintTo(const HostileCase& row, std::ostream* out) { *out << row.name; }

// A link to a hostile reader, opened and closed through the C++ face; the version command
// goes through the export itself, whose out-parameters the cases check.
class Link {
 public:
  Link(Side side, const HostileReader& reader) {
    std::error_code opened;
    link_ = side == Side::Tcp ? quennet::link(tcp_link::connect("127.0.0.1", reader.port(), opened))
                              : quennet::link(serial_link::open(reader.device(), 115200, opened));
    open_result_ = opened.value();
  }
  int open_result() const { return open_result_; }
  // The version command; its reply's two data bytes are the code and number the reader gives.
  int version(unsigned char* code, unsigned char* number, int reader_addr = 255) const {
    return Config_GetLocatorVersion(link_.serial_handle(), link_.socket_handle(), code, number, reader_addr);
  }

 private:
  quennet::link link_;
  int open_result_ = QUENNET_OK;
};

class HostileReaders : public testing::TestWithParam<std::tuple<Side, HostileCase>> {
 protected:
  Side side() const { return std::get<0>(GetParam()); }
  const HostileCase& row() const { return std::get<1>(GetParam()); }
};

TEST_P(HostileReaders, EndsInTimeWithItsResultAndTheNextCommandGetsItsOwnReply) {
  if (row().tcp_only && side() == Side::Pty) GTEST_SKIP() << "TCP only";
  HostileReader reader(side(), row().first, row().late, receive_timeout(side()));
  auto link = std::make_unique<Link>(side(), reader);
  ASSERT_EQ(link->open_result(), QUENNET_OK);

  unsigned char code = 0xA5, number = 0xA5;
  const auto start = Clock::now();
  const int result = link->version(&code, &number);
  EXPECT_LT(Clock::now() - start, longest(side()));
  // 10 ms late is within a loaded machine's scheduling: the reply landing in time is right too.
  const bool in_time_too = row().first == Misbehaviour::Late && row().late < 50ms;
  if (!(in_time_too && result == QUENNET_OK)) {
    EXPECT_EQ(result, row().result);
  }
  if (result == QUENNET_OK) {
    EXPECT_EQ(code, kVersionCode);
    EXPECT_EQ(number, 1);
  } else {
    // Nothing is written on a failure.
    EXPECT_EQ(code, 0xA5);
    EXPECT_EQ(number, 0xA5);
  }

  if (row().next == Next::LinkGone) {
    const int gone = link->version(&code, &number);
    EXPECT_TRUE(gone == QUENNET_ERR_SEND || gone == QUENNET_ERR_RECEIVE) << gone;
    link = std::make_unique<Link>(side(), reader);
    ASSERT_EQ(link->open_result(), QUENNET_OK);
  }
  ASSERT_EQ(link->version(&code, &number), QUENNET_OK);
  EXPECT_EQ(code, kVersionCode);
  EXPECT_EQ(number, 2) << "the reply of the first command was taken for the second's";
}

INSTANTIATE_TEST_SUITE_P(
    Both, HostileReaders, testing::Combine(testing::Values(Side::Tcp, Side::Pty), testing::ValuesIn(kCases)),
    [](const testing::TestParamInfo<std::tuple<Side, HostileCase>>& param_info) {
      return std::string(std::get<0>(param_info.param) == Side::Tcp ? "Tcp" : "Pty") + std::get<1>(param_info.param).name;
    });

TEST(HostileReaders, NeverAcceptingFailsToConnectWithinItsWait) {
  HostileReader reader(Side::Tcp, Misbehaviour::NeverAccepts);
  std::error_code connected;
  const auto start = Clock::now();
  const tcp_link never = tcp_link::connect("127.0.0.1", reader.port(), connected);
  EXPECT_EQ(connected, make_error_code(QUENNET_ERR_CONNECT));
  EXPECT_LT(Clock::now() - start, 6s);
  EXPECT_FALSE(never.is_open());
  // A reader that does accept is reached right after.
  HostileReader good(Side::Tcp, Misbehaviour::None);
  Link link(Side::Tcp, good);
  ASSERT_EQ(link.open_result(), QUENNET_OK);
  unsigned char code = 0, number = 0;
  EXPECT_EQ(link.version(&code, &number), QUENNET_OK);
  EXPECT_EQ(number, 1);
}

// A serial line shared with another reader: once the addressed reader has fallen silent, the
// neighbour's replies that the line goes on carrying answer no later command to it, however
// the line stands after the time-out; a command to any reader (255) takes them.
TEST(SharedLine, ANeighboursRepliesNeverAnswerTheSilentReader) {
  constexpr int kReaderFive = 5;
  HostileReader line(Side::Pty, Misbehaviour::SilentBesideANeighbour, 100ms, receive_timeout(Side::Pty));
  const Link link(Side::Pty, line);
  ASSERT_EQ(link.open_result(), QUENNET_OK);

  unsigned char major = 0xA5, minor = 0xA5;
  EXPECT_EQ(link.version(&major, &minor, kReaderFive), QUENNET_ERR_RECEIVE);
  for (int call = 2; call <= 3; ++call) {
    const auto start = Clock::now();
    EXPECT_EQ(link.version(&major, &minor, kReaderFive), QUENNET_ERR_RECEIVE) << "call " << call;
    EXPECT_LT(Clock::now() - start, longest(Side::Pty)) << "call " << call;
  }
  EXPECT_EQ(major, 0xA5);
  EXPECT_EQ(minor, 0xA5);

  ASSERT_EQ(link.version(&major, &minor), QUENNET_OK);
  EXPECT_EQ(major, 9);
  EXPECT_EQ(minor, 9);
}

// The simulator's reply to a version request, just past the link's time-out: the network
// request right after must get the network block, not the version's bytes.
class LateVersionReply : public testing::TestWithParam<std::tuple<LinkKind, std::chrono::milliseconds>> {};

TEST_P(LateVersionReply, IsNotTakenForTheNextCommandsReply) {
  SimulatedReader reader(std::get<0>(GetParam()));
  ASSERT_EQ(reader.open_result(), QUENNET_OK);
  sim::Fault late;
  late.delay = std::get<1>(GetParam());
  reader.sim.set_fault(kVersionCode, late);
  unsigned char major = 0, minor = 0;
  // A few milliseconds late may still land in time on a loaded machine; either is right.
  const int version = Config_GetLocatorVersion(reader.hCom(), reader.sock(), &major, &minor, 255);
  EXPECT_TRUE(version == QUENNET_ERR_RECEIVE || version == QUENNET_OK) << version;

  unsigned char ip[4] = {}, mask[4] = {}, gateway[4] = {}, value16[2] = {};
  ASSERT_EQ(Config_GetIntrnetAccess(reader.hCom(), reader.sock(), ip, mask, gateway, value16, 255), QUENNET_OK);
  const sim::NetworkBlock block = reader.sim.model().network_block();
  EXPECT_TRUE(std::equal(block.ip.begin(), block.ip.end(), ip));
  EXPECT_TRUE(std::equal(block.mask.begin(), block.mask.end(), mask));
  EXPECT_TRUE(std::equal(block.gateway.begin(), block.gateway.end(), gateway));
}

INSTANTIATE_TEST_SUITE_P(JustPastTheTimeOut, LateVersionReply,
                         testing::Values(std::make_tuple(LinkKind::Tcp, 2010ms), std::make_tuple(LinkKind::Tcp, 2100ms),
                                         std::make_tuple(LinkKind::Pty, 700ms)),
                         [](const testing::TestParamInfo<std::tuple<LinkKind, std::chrono::milliseconds>>& param_info) {
                           return link_name(std::get<0>(param_info.param)) +
                                  std::to_string(std::get<1>(param_info.param).count()) + "ms";
                         });

}  // namespace
}  // namespace quennet
