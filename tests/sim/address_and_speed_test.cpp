// A reader with an address of its own on a shared line, and a pty that answers only at the
// line speed it was given, the way a host probing for a reader meets them.
#include <quennet/sim/frame_codec.h>
#include <quennet/sim/reader_fleet.h>

#include <gtest/gtest.h>

#include <termios.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include "raw_client.h"
#include "sim_fixture.h"

namespace quennet::sim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kSetTagMode = 0x15;
constexpr std::uint8_t kGetTagMode = 0x16;
constexpr std::uint8_t kOwnAddress = 7;

// ---- address ----------------------------------------------------------------------------

struct AddressCase {
  std::uint8_t to;
  bool answered;
};

class OwnAddress : public testing::TestWithParam<Link>, public SimulatorFixture {};

TEST_P(OwnAddress, AnswersItsOwnAndTheBroadcastAddressOnlyAndRepliesWithItsOwn) {
  sim.set_address(kOwnAddress);
  RawClient client = connect(GetParam());
  const AddressCase cases[] = {
      {kOwnAddress, true}, {kBroadcastAddress, true}, {0, false}, {kOwnAddress - 1, false}, {254, false},
  };
  std::uint8_t mode = 0;
  for (const AddressCase& c : cases) {
    const auto value = static_cast<std::uint8_t>(0x40 + c.to % 0x40);
    client.send(encode_command(c.to, kSetTagMode, Bytes{value}));
    if (c.answered) mode = value;
    // A frame to another reader is neither run nor answered: the next reply on the line is the
    // one to this query, and the mode is the one last set through an address of this reader's.
    const auto reply = client.exchange(encode_command(kBroadcastAddress, kGetTagMode));
    ASSERT_TRUE(reply) << int{c.to};
    if (c.answered) {
      EXPECT_EQ(reply->bytes, encode_reply(kOwnAddress, kStatusDone)) << int{c.to};
      const auto query = client.read_reply();
      ASSERT_TRUE(query) << int{c.to};
      EXPECT_EQ(query->bytes, encode_reply(kOwnAddress, kStatusDone, Bytes{mode})) << int{c.to};
    } else {
      EXPECT_EQ(reply->bytes, encode_reply(kOwnAddress, kStatusDone, Bytes{mode})) << int{c.to};
    }
    EXPECT_EQ(sim.model().tag_mode(), mode) << int{c.to};
  }
  // Every frame reached the reader, answered or not.
  EXPECT_EQ(sim.received_frames().size(), 2 * std::size(cases));
}

INSTANTIATE_TEST_SUITE_P(BothLinks, OwnAddress, testing::Values(Link::kTcp, Link::kPty),
                         [](const auto& param_info) { return link_name(param_info.param); });

TEST(OwnAddressSetting, WithoutOneEveryFrameIsAnsweredWithItsAddressAnd255IsRefused) {
  SimulatorFixture fixture;
  fixture.sim.set_address(3);
  fixture.sim.set_address(std::nullopt);
  RawClient client = fixture.connect(Link::kTcp);
  for (const int to : {0, 6, 254, 255}) {
    const auto address = static_cast<std::uint8_t>(to);
    EXPECT_EQ(client.exchange(encode_command(address, 0x22)).value().address(), address);
  }
  EXPECT_THROW(fixture.sim.set_address(kBroadcastAddress), std::invalid_argument);
}

TEST(OwnAddressSetting, EachReaderOfAFleetHasItsOwn) {
  ReaderFleet fleet(2);
  fleet.set_address(1, 9);
  const std::uint16_t first = fleet.start();
  RawClient plain = RawClient::tcp(first);
  RawClient addressed = RawClient::tcp(static_cast<std::uint16_t>(first + 1));
  EXPECT_EQ(plain.exchange(encode_command(4, 0x22)).value().address(), 4);
  // To 4 the addressed reader keeps quiet; the query to 9 is the one it answers.
  addressed.send(encode_command(4, 0x22));
  EXPECT_EQ(addressed.exchange(encode_command(9, 0x22)).value().address(), 9);
  EXPECT_EQ(addressed.exchange(encode_command(kBroadcastAddress, 0x22)).value().address(), 9);
  EXPECT_THROW(fleet.set_address(0, kBroadcastAddress), std::invalid_argument);
}

// ---- line speed -------------------------------------------------------------------------

void set_host_speed(const RawClient& client, speed_t speed) {
  termios settings{};
  if (::tcgetattr(client.fd(), &settings) != 0 || ::cfsetspeed(&settings, speed) != 0 ||
      ::tcsetattr(client.fd(), TCSANOW, &settings) != 0) {
    throw std::system_error(errno, std::generic_category(), "set the host's line speed");
  }
}

struct SpeedCase {
  const char* name;
  std::optional<std::uint32_t> reader;
  speed_t host;
  bool answered;
};

void PrintTo(const SpeedCase& c, std::ostream* out) { *out << c.name; }

class LineSpeed : public testing::TestWithParam<SpeedCase>, public SimulatorFixture {};

TEST_P(LineSpeed, AnswersOnlyAtTheReadersSpeedAndGarblesAtAnyOther) {
  const SpeedCase& c = GetParam();
  sim.set_line_speed(c.reader);
  RawClient client = connect(Link::kPty);
  set_host_speed(client, c.host);
  const Bytes command = encode_command(kBroadcastAddress, kSetTagMode, Bytes{0x2A});
  client.send(command);
  if (c.answered) {
    EXPECT_EQ(client.read_reply().value().bytes, encode_reply(kBroadcastAddress, kStatusDone));
    EXPECT_EQ(sim.model().tag_mode(), 0x2A);
    return;
  }
  // Bytes come back, one for each byte of the command, and no frame can be found in them.
  const Bytes got = client.read_bytes(command.size());
  ASSERT_EQ(got.size(), command.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], 0x80 | command[i] >> 1) << i;
  FrameParser parser(kReplyHeader);
  EXPECT_TRUE(parser.feed(got).empty());
  EXPECT_EQ(parser.pending(), 0U);
  EXPECT_EQ(sim.model().tag_mode(), 0) << "a command at the wrong speed was carried out";
  EXPECT_TRUE(sim.wait_for_frames(1, kWait));

  // The speed is read frame by frame: once the host sets the reader's, it answers.
  set_host_speed(client, B57600);
  EXPECT_EQ(client.exchange(command).value().bytes, encode_reply(kBroadcastAddress, kStatusDone));
}

INSTANTIATE_TEST_SUITE_P(
    Pty, LineSpeed,
    testing::Values(SpeedCase{"Same", 57600, B57600, true}, SpeedCase{"Slower", 57600, B9600, false},
                    SpeedCase{"Faster", 57600, B115200, false}, SpeedCase{"AnySpeedByDefault", std::nullopt, B9600, true},
                    SpeedCase{"Fastest", 115200, B115200, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LineSpeedSetting, LeavesTcpAloneAndRefusesZero) {
  SimulatorFixture fixture;
  fixture.sim.set_line_speed(57600);
  RawClient client = fixture.connect(Link::kTcp);
  EXPECT_EQ(client.exchange(encode_command(kBroadcastAddress, 0x22)).value().code(), kStatusDone);
  EXPECT_THROW(fixture.sim.set_line_speed(0), std::invalid_argument);
}

}  // namespace
}  // namespace quennet::sim::test
