// The model's commands as a host sees them: raw frames in, exact reply bytes out, on both
// front ends.
#include <quennet/sim/frame_codec.h>
#include <quennet/sim/reader_model.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "sim_fixture.h"

namespace quennet::sim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sends raw frames to a simulated reader and compares the replies byte for byte, then checks that
// the wire commands and the C++ calls act on the same ReaderModel. Two tables drive the
// parameterised suites, the CommandEffects tests look at the model after a reply has come back,
// and the last three tests use a ReaderModel with no connection at all. gtest builds a new fixture
// for each case, so a setting written by one case cannot reach the next.
const Bytes kNewBlock{10, 0, 0, 7, 255, 255, 0, 0, 10, 0, 0, 1, 0x12, 0x34};

// Works on its own copy and adds one to the last byte, which is the checksum. The cast wraps 0xFF
// to 0, so the result differs from the right checksum whatever that was. The frame must not be
// empty, because back() needs an element.
Bytes corrupted(Bytes frame) {
  frame.back() = static_cast<std::uint8_t>(frame.back() + 1);
  return frame;
}

// One row of the table: the frame sent and the whole frame expected back. Rows are filled by
// position, so a new field belongs at the end with a default, as empty_field has, or the existing
// rows shift.
struct Exchange {
  std::string name;
  Bytes request;
  Bytes reply;
  // The case needs a reader with no tag in front of it.
  bool empty_field = false;
};

// Expected frames built by encode_reply would hide a mistake shared with the codec, so some rows
// spell their bytes out. In 0A FF 02 22 D3 the third byte counts what follows it, the command and
// the checksum, and the five bytes add up to 0x200, which is zero in the low byte. The reply 0B FF
// 04 00 01 02 EF follows the same rule, its 04 covering the status, two data bytes and the
// checksum.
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
    {"GetClock", encode_command(0xFF, 0x11), encode_reply(0xFF, 0, Bytes{0x25, 0x01, 0x01, 0x03, 0x00, 0x00, 0x00})},
    {"SetClock", encode_command(0xFF, 0x10, Bytes{0x26, 2, 3, 4, 5, 6, 7}), encode_reply(0xFF, 0)},
    {"ShortClock", encode_command(0xFF, 0x10, Bytes(6, 0)), encode_reply(0xFF, kStatusBadLength)},
    {"GetTagMode", encode_command(0xFF, 0x16), encode_reply(0xFF, 0, Bytes{0})},
    {"SetTagMode", encode_command(0xFF, 0x15, Bytes{1}), encode_reply(0xFF, 0)},
    {"GetRfPower", encode_command(0xFF, 0x26), {0x0B, 0xFF, 0x06, 0x00, 0x1E, 0x1E, 0x1E, 0x1E, 0x78}},
    {"SetRfPower", encode_command(0xFF, 0x25, Bytes{1, 2, 3, 4}), encode_reply(0xFF, 0)},
    {"GetFrequencyList", encode_command(0xFF, 0x28), encode_reply(0xFF, 0, Bytes{3, 0x05, 0x0A, 0x0F})},
    {"SetFrequencyList", encode_command(0xFF, 0x27, Bytes{2, 7, 8}), encode_reply(0xFF, 0)},
    {"FrequencyCountAboveItsPoints", encode_command(0xFF, 0x27, Bytes{3, 7, 8}), encode_reply(0xFF, kStatusBadLength)},
    {"FrequencyCountBelowItsPoints", encode_command(0xFF, 0x27, Bytes{1, 7, 8}), encode_reply(0xFF, kStatusBadLength)},
    {"FrequencyZeroCountTwoPoints", encode_command(0xFF, 0x27, Bytes{0, 7, 8}), encode_reply(0xFF, kStatusBadLength)},
    {"FrequencyCountAlone", encode_command(0xFF, 0x27, Bytes{1}), encode_reply(0xFF, kStatusBadLength)},
    {"GetAntenna", encode_command(0xFF, 0x2A), encode_reply(0xFF, 0, Bytes{1, 0x0F})},
    {"SetAntenna", encode_command(0xFF, 0x29, Bytes{2}), encode_reply(0xFF, 0)},
    {"SetOutputPort", encode_command(0xFF, 0x2D, Bytes{7, 1}), encode_reply(0xFF, 0)},
    {"SetUnknownOutputPort", encode_command(0xFF, 0x2D, Bytes{8, 1}), encode_reply(0xFF, kStatusBadParameter)},
    {"GetInputPort", encode_command(0xFF, 0x2E, Bytes{0}), encode_reply(0xFF, 0, Bytes{0})},
    {"GetUnknownInputPort", encode_command(0xFF, 0x2E, Bytes{8}), encode_reply(0xFF, kStatusBadParameter)},
    {"SetTestMode", encode_command(0xFF, 0x2F, Bytes{1}), encode_reply(0xFF, 0)},
    {"IdentifyEmptyField", encode_command(0xFF, 0x90), encode_reply(0xFF, 0), true},
    {"RfOff", encode_command(0xFF, 0x91), encode_reply(0xFF, 0)},
    {"TagControlEmptyField", encode_command(0xFF, 0x92, Bytes{0, 0, 0, 0, 1}), encode_reply(0xFF, kStatusNoTag), true},
    {"TagReadEmptyField", encode_command(0xFF, 0x93, Bytes{0, 0, 0, 0, 0, 4}), encode_reply(0xFF, kStatusNoTag), true},
    {"TagWriteEmptyField", encode_command(0xFF, 0x94, Bytes{0, 0, 0, 0, 0, 1, 9}), encode_reply(0xFF, kStatusNoTag), true},
    // The field at power-on: the first of its tags answers, on antenna 1, id ending 01 00 00 01.
    {"TagControlDefaultField", encode_command(0xFF, 0x92, Bytes{0, 0, 0, 0, 1}),
     encode_reply(0xFF, 0, Bytes{1, 0x01, 0x00, 0x00, 0x01})},
    {"TagReadDefaultField", encode_command(0xFF, 0x93, Bytes{0, 0, 0, 0, 16, 4}),
     encode_reply(0xFF, 0, Bytes{1, 0x01, 0x00, 0x00, 0x01, 16, 17, 18, 19})},
    {"TagWriteDefaultField", encode_command(0xFF, 0x94, Bytes{0, 0, 0, 0, 0, 1, 9}),
     encode_reply(0xFF, 0, Bytes{1, 0x01, 0x00, 0x00, 0x01})},
    {"TagWriteAboveLimit", encode_command(0xFF, 0x94, [] {
       // The sixth byte is the count, and it agrees with the 54 data bytes added below, so the
       // refusal comes from the size of the write and not from a count that mismatches its data.
       Bytes data{0, 0, 0, 0, 0, 54};
       // Keeps the six bytes already there and appends 54 more, 60 in all.
       data.resize(6 + 54, 0xAA);
       return data;
     }()),
     encode_reply(0xFF, kStatusBadLength)},
    {"GetTagDataNoneWaiting", encode_command(0xFF, 0x9A), encode_reply(0xFF, 0, Bytes{0})},
    {"GetReaderStatus", encode_command(0xFF, 0x9D), encode_reply(0xFF, 0, Bytes{0})},
};

// gtest finds this overload through the namespace of Exchange, so it has to stay beside the type.
// Failures then show the row's name instead of a dump of its bytes.
void PrintTo(const Exchange& exchange, std::ostream* out) { *out << exchange.name; }

// The parameter pairs a link with a row, so the same bytes are demanded of TCP and of the
// pseudo-terminal.
class Commands : public testing::TestWithParam<std::tuple<Link, Exchange>> {
 protected:
  SimulatorFixture fixture;
};

// Comparing the raw bytes, and not parsed fields, also checks the header, address, length and
// checksum of the reply.
TEST_P(Commands, RepliesExactly) {
  const auto& [link, exchange] = GetParam();
  // Tags are taken away through the model before the request goes out, so the command meets an
  // empty field.
  if (exchange.empty_field) fixture.sim.model().clear_tags();
  RawClient client = fixture.connect(link);
  const auto reply = client.exchange(exchange.request);
  // Stops here when no reply came, because the next line dereferences the optional.
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->bytes, exchange.reply);
}

// Combine forms the cross product, so each row runs once per link.
INSTANTIATE_TEST_SUITE_P(BothLinks, Commands,
                         testing::Combine(testing::Values(Link::kTcp, Link::kPty), testing::ValuesIn(kExchanges)),
                         [](const auto& param) {
                           // gtest needs these names to be unique and made of letters, digits and
                           // underscores, so a new row's name must keep to that. The link goes in
                           // front because each row name occurs under both links.
                           return link_name(std::get<0>(param.param)) + std::get<1>(param.param).name;
                         });

class CommandEffects : public testing::Test {
 protected:
  // Returns an empty optional when no reply was read, which the tests turn into a failure with
  // ASSERT_TRUE or value().
  std::optional<ParsedFrame> exchange(const Bytes& request) { return client.exchange(request); }

  // Must stay above client: members are initialised in the order they are declared, and the
  // client's initialiser already uses the fixture. Destruction runs the other way, so the client
  // goes first.
  SimulatorFixture fixture;
  RawClient client = fixture.connect(Link::kTcp);
};

// Waiting for the reply puts the look at the model after the command has run. The same order holds
// in the other tests of this suite that send a command and then read the model.
TEST_F(CommandEffects, SetBaudCodeIsStored) {
  ASSERT_TRUE(exchange(encode_command(0xFF, 0x20, Bytes{6})));
  EXPECT_EQ(fixture.sim.model().baud_code(), 6);
}

TEST_F(CommandEffects, ResetsAreCounted) {
  ASSERT_TRUE(exchange(encode_command(0xFF, 0x21)));
  ASSERT_TRUE(exchange(encode_command(0xFF, 0x21)));
  EXPECT_EQ(fixture.sim.model().reset_count(), 2U);
}

// Checks the write twice, in the model and through a read command, so a fault in the read path can
// be told from one in the write path.
TEST_F(CommandEffects, WrittenParameterReadsBack) {
  ASSERT_TRUE(exchange(encode_command(0xFF, 0x23, Bytes{186, 0x99})));
  EXPECT_EQ(fixture.sim.model().parameter(186), 0x99);
  const auto reply = exchange(encode_command(0xFF, 0x24, Bytes{186}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->bytes, encode_reply(0xFF, 0, Bytes{0x99}));
}

// The last two bytes of the block travel high byte first: 0x12, 0x34 becomes value16 0x1234.
// Reading the block back must give the same 14 bytes.
TEST_F(CommandEffects, NetworkBlockRoundTrips) {
  ASSERT_TRUE(exchange(encode_command(0xFF, 0x2C, kNewBlock)));
  const NetworkBlock block = fixture.sim.model().network_block();
  EXPECT_EQ(block.ip, (std::array<std::uint8_t, 4>{10, 0, 0, 7}));
  EXPECT_EQ(block.value16, 0x1234);
  const auto reply = exchange(encode_command(0xFF, 0x2B));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->bytes, encode_reply(0xFF, 0, kNewBlock));
}

// Gives each setting a value that differs from the power-on one, so a getter that ignored the
// model would be caught.
TEST_F(CommandEffects, StateSetThroughTheApiIsWhatTheHostSees) {
  ReaderModel& model = fixture.sim.model();
  model.set_version({3, 7});
  model.set_parameter(111, 42);
  model.set_clock({9, 8, 7, 6, 5, 4, 3});
  model.set_tag_mode(2);
  model.set_rf_power({0x10, 0x11, 0x12, 0x13});
  // The flag marks the form that goes out with a count byte of zero, so this list is read back as
  // 0, 0x44 and not as 1, 0x44.
  model.set_frequency_list({true, {0x44}});
  model.set_antenna({4, 0x09});
  model.set_input_port(5, 0xA5);
  model.set_reader_status(0x42);
  // A missing reply makes value() throw, which fails the test at that command instead of comparing
  // nothing.
  const auto get = [&](std::uint8_t code, Bytes data = {}) {
    return exchange(encode_command(0xFF, code, data)).value().bytes;
  };
  EXPECT_EQ(get(0x22), encode_reply(0xFF, 0, Bytes{3, 7}));
  EXPECT_EQ(get(0x24, {111}), encode_reply(0xFF, 0, Bytes{42}));
  EXPECT_EQ(get(0x11), encode_reply(0xFF, 0, Bytes{9, 8, 7, 6, 5, 4, 3}));
  EXPECT_EQ(get(0x16), encode_reply(0xFF, 0, Bytes{2}));
  EXPECT_EQ(get(0x26), encode_reply(0xFF, 0, Bytes{0x10, 0x11, 0x12, 0x13}));
  EXPECT_EQ(get(0x28), encode_reply(0xFF, 0, Bytes{0, 0x44}));
  EXPECT_EQ(get(0x2A), encode_reply(0xFF, 0, Bytes{4, 0x09}));
  EXPECT_EQ(get(0x2E, {5}), encode_reply(0xFF, 0, Bytes{0xA5}));
  // Port 4 was never set and still reads 0, which shows that the value given to port 5 stayed on
  // its own port.
  EXPECT_EQ(get(0x2E, {4}), encode_reply(0xFF, 0, Bytes{0}));
  EXPECT_EQ(get(0x9D), encode_reply(0xFF, 0, Bytes{0x42}));
}

TEST_F(CommandEffects, SetsFromTheHostReachTheModel) {
  const auto set = [&](std::uint8_t code, Bytes data) {
    // The code is widened to int because a std::uint8_t would be streamed as a character and leave
    // the failure message unreadable.
    EXPECT_EQ(exchange(encode_command(0xFF, code, data)).value().bytes, encode_reply(0xFF, 0)) << int{code};
  };
  set(0x10, {1, 2, 3, 4, 5, 6, 7});
  set(0x15, {1});
  set(0x25, {20, 21, 22, 23});
  set(0x27, {0, 0x31});
  set(0x29, {3});
  set(0x2F, {0x5A});
  set(0x2D, {3, 0x55});
  set(0x2D, {3, 0x66});
  set(0x2D, {0, 0x01});
  // Port 3 was written twice above, so the later 0x66 must be the value kept.
  const ReaderModel& model = fixture.sim.model();
  EXPECT_EQ(model.clock(), (Clock{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(model.tag_mode(), 1);
  EXPECT_EQ(model.rf_power(), (RfPower{20, 21, 22, 23}));
  EXPECT_EQ(model.frequency_list(), (FrequencyList{true, {0x31}}));
  // Command 0x29 carries the first number alone. The second, 0x0F, is the power-on value that the
  // command leaves as it was.
  EXPECT_EQ(model.antenna(), (AntennaPair{3, 0x0F}));
  EXPECT_EQ(model.test_mode(), 0x5A);
  EXPECT_EQ(model.output_port(3), 0x66);
  EXPECT_EQ(model.output_port(0), 0x01);
  // An output port nobody wrote gives nullopt, which keeps it apart from a port written with 0.
  EXPECT_EQ(model.output_port(7), std::nullopt);
}

// The value serves as the data of the set command and as the data expected from the get command,
// so a row fits only a setting whose two forms are identical. The antenna is not one: it is set
// with one byte and read back as two.
struct RoundTrip {
  std::string name;
  std::uint8_t set;
  Bytes value;
  std::uint8_t get;
};

// Builds a count byte followed by that many points, so 3 gives 3, 0, 7, 14. Points wrap at 256, as
// 37 * 7 = 259 becomes 3. A count above 255 would not fit its byte.
Bytes counted_points(std::size_t count) {
  Bytes list{static_cast<std::uint8_t>(count)};
  for (std::size_t i = 0; i < count; ++i) list.push_back(static_cast<std::uint8_t>(i * 7));
  return list;
}

// The rows {0, 0x09} and {1, 0x09} both carry a single point, yet each must come back in the form
// it was sent, so the model has to remember the form as well. In the longest row, count and points
// make 253 bytes, and status and checksum bring the length byte to its maximum of 255.
const RoundTrip kRoundTrips[] = {
    {"Clock", 0x10, {0x26, 0x12, 0x31, 0x23, 0x59, 0x58, 0x04}, 0x11},
    {"TagMode", 0x15, {1}, 0x16},
    {"RfPower", 0x25, {10, 20, 30, 33}, 0x26},
    {"FrequenciesCounted", 0x27, {4, 0x01, 0x02, 0x03, 0x04}, 0x28},
    {"FrequencyZeroCountForm", 0x27, {0, 0x09}, 0x28},
    {"FrequencyOneCountedPoint", 0x27, {1, 0x09}, 0x28},
    // 252 points fill the reply frame.
    {"FrequenciesLongest", 0x27, counted_points(252), 0x28},
};

void PrintTo(const RoundTrip& trip, std::ostream* out) { *out << trip.name; }

class SetThenGet : public testing::TestWithParam<RoundTrip> {
 protected:
  SimulatorFixture fixture;
  RawClient client = fixture.connect(Link::kTcp);
};

// The set reply is asserted first, so a refused command is reported as such and not as a wrong
// value read back.
TEST_P(SetThenGet, ReturnsWhatWasSet) {
  const RoundTrip& trip = GetParam();
  ASSERT_EQ(client.exchange(encode_command(0xFF, trip.set, trip.value)).value().bytes, encode_reply(0xFF, 0));
  EXPECT_EQ(client.exchange(encode_command(0xFF, trip.get)).value().bytes, encode_reply(0xFF, 0, trip.value));
}

INSTANTIATE_TEST_SUITE_P(Settings, SetThenGet, testing::ValuesIn(kRoundTrips),
                         [](const auto& param) { return param.param.name; });

// The mask starts at 0x05 and not at the default 0x0F, so the reply shows that the set command
// kept it and did not put the default back.
TEST_F(CommandEffects, AntennaSetKeepsTheConnectedMask) {
  fixture.sim.model().set_antenna({1, 0x05});
  ASSERT_TRUE(exchange(encode_command(0xFF, 0x29, Bytes{3})));
  EXPECT_EQ(exchange(encode_command(0xFF, 0x2A)).value().bytes, encode_reply(0xFF, 0, Bytes{3, 0x05}));
}

// Starts from off, so that the change made by 0x90 and the one made by 0x91 can both be seen.
TEST_F(CommandEffects, RfFollowsIdentificationAndRfOff) {
  EXPECT_FALSE(fixture.sim.model().rf_on());
  ASSERT_TRUE(exchange(encode_command(0xFF, 0x90)));
  EXPECT_TRUE(fixture.sim.model().rf_on());
  ASSERT_TRUE(exchange(encode_command(0xFF, 0x91)));
  EXPECT_FALSE(fixture.sim.model().rf_on());
}

TEST_F(CommandEffects, NoReplyCommandIsNeverAnswered) {
  // The next command's reply must be the first thing to arrive.
  client.send(encode_command(0xFF, 0x3F, Bytes{1, 2, 3}));
  const auto reply = exchange(encode_command(0xFF, 0x3E));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->bytes, encode_reply(0xFF, 0));
  // Counts both frames as received, so the silence came from a command that arrived and not from
  // one that was lost.
  EXPECT_EQ(fixture.sim.received_frames().size(), 2U);
}

// The parameters are copied into a local, because the model itself is a temporary that ends with
// this statement.
TEST(ReaderModelDefaults, MemoryHoldsAUsableIdentity) {
  const auto memory = ReaderModel().parameters();
  // Locally administered, unicast.
  EXPECT_EQ(memory[parameter::kMac] & 0x03, 0x02);
  // The port is stored low byte first, unlike value16 in the network block: 6000 is 0x1770, so
  // 0x70 comes before 0x17.
  const std::uint16_t port =
      static_cast<std::uint16_t>(memory[parameter::kDestinationPort] | memory[parameter::kDestinationPort + 1] << 8);
  EXPECT_EQ(port, 6000);
  EXPECT_NE(memory[parameter::kDestinationIp], 0);
}

// Moves each piece of state away from its default and then compares with an untouched model. New
// state in ReaderModel needs a line in both halves, or a restore that forgets it would still pass.
TEST(ReaderModelDefaults, RestoreUndoesEveryChange) {
  ReaderModel model;
  const ReaderModel fresh;
  model.set_parameter(0, 1);
  model.set_baud_code(3);
  model.set_version({9, 9});
  // A span of fixed size does not check the length at run time, so kNewBlock has to hold at least
  // 14 bytes.
  model.set_network_block(NetworkBlock::from_bytes(std::span<const std::uint8_t, 14>(kNewBlock.data(), 14)));
  model.set_clock({1, 1, 1, 1, 1, 1, 1});
  model.set_tag_mode(1);
  model.set_rf_power({1, 1, 1, 1});
  model.set_frequency_list({true, {1}});
  model.set_antenna({2, 2});
  model.set_test_mode(1);
  model.set_reader_status(1);
  model.set_input_port(1, 1);
  model.add_tag(Tag{});
  const Bytes output{1, 1};
  // Output ports, the RF state and the reset count are changed by running commands on the model
  // directly, without a connection.
  ASSERT_TRUE(model.execute(0x2D, output));
  ASSERT_TRUE(model.execute(0x90, {}));
  ASSERT_TRUE(model.execute(0x21, {}));
  model.restore_defaults();
  EXPECT_EQ(model.parameters(), fresh.parameters());
  EXPECT_EQ(model.baud_code(), 0);
  EXPECT_EQ(model.version(), Version{});
  EXPECT_EQ(model.network_block(), NetworkBlock{});
  EXPECT_EQ(model.reset_count(), 0U);
  EXPECT_EQ(model.clock(), fresh.clock());
  EXPECT_EQ(model.tag_mode(), 0);
  EXPECT_EQ(model.rf_power(), fresh.rf_power());
  EXPECT_EQ(model.frequency_list(), fresh.frequency_list());
  EXPECT_EQ(model.antenna(), AntennaPair{});
  EXPECT_EQ(model.test_mode(), 0);
  EXPECT_EQ(model.reader_status(), 0);
  EXPECT_EQ(model.input_port(1), 0);
  // The port must return to never written, not to a written 0.
  EXPECT_EQ(model.output_port(1), std::nullopt);
  EXPECT_FALSE(model.rf_on());
  // The tag added is gone and identification's count on the others forgotten.
  EXPECT_EQ(model.tags(), default_field());
  EXPECT_TRUE(model.waiting_records().empty());
}

// The zero-count form takes exactly one point and the counted form takes 1 to 252, since 253 would
// push the reply's length byte past 255. Port numbers end at kPortCount - 1. Wrong values throw
// here, while a host that sends a bad port or list gets a status back.
TEST(ReaderModelApi, RefusesStateTheReaderCannotHold) {
  ReaderModel model;
  EXPECT_THROW(model.set_frequency_list({true, {1, 2}}), std::invalid_argument);
  EXPECT_THROW(model.set_frequency_list({true, {}}), std::invalid_argument);
  EXPECT_THROW(model.set_frequency_list({false, {}}), std::invalid_argument);
  EXPECT_THROW(model.set_frequency_list({false, Bytes(253, 1)}), std::invalid_argument);
  EXPECT_NO_THROW(model.set_frequency_list({false, Bytes(252, 1)}));
  EXPECT_THROW(model.set_input_port(kPortCount, 1), std::out_of_range);
  EXPECT_THROW((void)model.input_port(kPortCount), std::out_of_range);
  EXPECT_THROW((void)model.output_port(kPortCount), std::out_of_range);
}

}  // namespace
}  // namespace quennet::sim::test
