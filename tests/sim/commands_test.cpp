// The model's commands as a host sees them: raw frames in, exact reply bytes out, on both
// front ends.
#include <quennet/sim/frame_codec.h>
#include <quennet/sim/reader_model.h>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "sim_fixture.h"

namespace quennet::sim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kNewBlock{10, 0, 0, 7, 255, 255, 0, 0, 10, 0, 0, 1, 0x12, 0x34};

Bytes corrupted(Bytes frame) {
  frame.back() = static_cast<std::uint8_t>(frame.back() + 1);
  return frame;
}

struct Exchange {
  std::string name;
  Bytes request;
  Bytes reply;
};

const Exchange kExchanges[] = {
    {"Version", {0x0A, 0xFF, 0x02, 0x22, 0xD3}, {0x0B, 0xFF, 0x04, 0x00, 0x01, 0x02, 0xEF}},
    {"Reset", encode_command(0xFF, 0x21), {0x0B, 0xFF, 0x02, 0x00, 0xF4}},
    {"SetBaudCode", encode_command(0xFF, 0x20, Bytes{5}), encode_reply(0xFF, 0)},
    {"ErrorQuery", encode_command(0xFF, 0x3E), encode_reply(0xFF, 0)},
    {"GetNetworkBlock", encode_command(0xFF, 0x2B),
     encode_reply(0xFF, 0, Bytes{192, 168, 1, 200, 255, 255, 255, 0, 192, 168, 1, 1, 0x0F, 0xA1})},
    {"SetNetworkBlock", encode_command(0xFF, 0x2C, kNewBlock), encode_reply(0xFF, 0)},
    {"ReadSensitivity", encode_command(0xFF, 0x24, Bytes{111}), encode_reply(0xFF, 0, Bytes{10})},
    {"ReadMacFirstByte", encode_command(0xFF, 0x24, Bytes{176}), encode_reply(0xFF, 0, Bytes{0x02})},
    {"WriteParameter", encode_command(0xFF, 0x23, Bytes{111, 20}), encode_reply(0xFF, 0)},
    {"EchoesTheAddress", encode_command(0x07, 0x22), encode_reply(0x07, 0, Bytes{1, 2})},
    {"UnknownCommand", encode_command(0x01, 0x99), encode_reply(0x01, kStatusUnknownCommand)},
    {"DataOnDatalessCommand", encode_command(0xFF, 0x22, Bytes{0}), encode_reply(0xFF, kStatusBadLength)},
    {"ReadParameterWithoutAddress", encode_command(0xFF, 0x24), encode_reply(0xFF, kStatusBadLength)},
    {"ShortNetworkBlock", encode_command(0xFF, 0x2C, Bytes(13, 0)), encode_reply(0xFF, kStatusBadLength)},
    {"BadChecksum", corrupted(encode_command(0x09, 0x22)), encode_reply(0x09, kStatusBadChecksum)},
};

void PrintTo(const Exchange& exchange, std::ostream* out) { *out << exchange.name; }

class Commands : public testing::TestWithParam<std::tuple<Link, Exchange>> {
 protected:
  SimulatorFixture fixture;
};

TEST_P(Commands, RepliesExactly) {
  const auto& [link, exchange] = GetParam();
  RawClient client = fixture.connect(link);
  const auto reply = client.exchange(exchange.request);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->bytes, exchange.reply);
}

INSTANTIATE_TEST_SUITE_P(BothLinks, Commands,
                         testing::Combine(testing::Values(Link::kTcp, Link::kPty), testing::ValuesIn(kExchanges)),
                         [](const auto& param) {
                           return link_name(std::get<0>(param.param)) + std::get<1>(param.param).name;
                         });

class CommandEffects : public testing::Test {
 protected:
  std::optional<ParsedFrame> exchange(const Bytes& request) { return client.exchange(request); }

  SimulatorFixture fixture;
  RawClient client = fixture.connect(Link::kTcp);
};

TEST_F(CommandEffects, SetBaudCodeIsStored) {
  ASSERT_TRUE(exchange(encode_command(0xFF, 0x20, Bytes{6})));
  EXPECT_EQ(fixture.sim.model().baud_code(), 6);
}

TEST_F(CommandEffects, ResetsAreCounted) {
  ASSERT_TRUE(exchange(encode_command(0xFF, 0x21)));
  ASSERT_TRUE(exchange(encode_command(0xFF, 0x21)));
  EXPECT_EQ(fixture.sim.model().reset_count(), 2U);
}

TEST_F(CommandEffects, WrittenParameterReadsBack) {
  ASSERT_TRUE(exchange(encode_command(0xFF, 0x23, Bytes{186, 0x99})));
  EXPECT_EQ(fixture.sim.model().parameter(186), 0x99);
  const auto reply = exchange(encode_command(0xFF, 0x24, Bytes{186}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->bytes, encode_reply(0xFF, 0, Bytes{0x99}));
}

TEST_F(CommandEffects, NetworkBlockRoundTrips) {
  ASSERT_TRUE(exchange(encode_command(0xFF, 0x2C, kNewBlock)));
  const NetworkBlock block = fixture.sim.model().network_block();
  EXPECT_EQ(block.ip, (std::array<std::uint8_t, 4>{10, 0, 0, 7}));
  EXPECT_EQ(block.value16, 0x1234);
  const auto reply = exchange(encode_command(0xFF, 0x2B));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->bytes, encode_reply(0xFF, 0, kNewBlock));
}

TEST_F(CommandEffects, StateSetThroughTheApiIsWhatTheHostSees) {
  fixture.sim.model().set_version({3, 7});
  fixture.sim.model().set_parameter(111, 42);
  EXPECT_EQ(exchange(encode_command(0xFF, 0x22)).value().bytes, encode_reply(0xFF, 0, Bytes{3, 7}));
  EXPECT_EQ(exchange(encode_command(0xFF, 0x24, Bytes{111})).value().bytes, encode_reply(0xFF, 0, Bytes{42}));
}

TEST_F(CommandEffects, NoReplyCommandIsNeverAnswered) {
  // The next command's reply must be the first thing to arrive.
  client.send(encode_command(0xFF, 0x3F, Bytes{1, 2, 3}));
  const auto reply = exchange(encode_command(0xFF, 0x3E));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->bytes, encode_reply(0xFF, 0));
  EXPECT_EQ(fixture.sim.received_frames().size(), 2U);
}

TEST(ReaderModelDefaults, MemoryHoldsAUsableIdentity) {
  const auto memory = ReaderModel().parameters();
  // Locally administered, unicast.
  EXPECT_EQ(memory[parameter::kMac] & 0x03, 0x02);
  const std::uint16_t port =
      static_cast<std::uint16_t>(memory[parameter::kDestinationPort] | memory[parameter::kDestinationPort + 1] << 8);
  EXPECT_EQ(port, 6000);
  EXPECT_NE(memory[parameter::kDestinationIp], 0);
}

TEST(ReaderModelDefaults, RestoreUndoesEveryChange) {
  ReaderModel model;
  model.set_parameter(0, 1);
  model.set_baud_code(3);
  model.set_version({9, 9});
  model.set_network_block(NetworkBlock::from_bytes(std::span<const std::uint8_t, 14>(kNewBlock.data(), 14)));
  ASSERT_TRUE(model.execute(0x21, {}));
  model.restore_defaults();
  EXPECT_EQ(model.parameters(), ReaderModel().parameters());
  EXPECT_EQ(model.baud_code(), 0);
  EXPECT_EQ(model.version(), Version{});
  EXPECT_EQ(model.network_block(), NetworkBlock{});
  EXPECT_EQ(model.reset_count(), 0U);
}

}  // namespace
}  // namespace quennet::sim::test
