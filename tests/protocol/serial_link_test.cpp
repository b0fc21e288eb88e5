// The serial link on every platform: exchanges, faults, rates, exclusive use and arguments.
// What only one platform can check (its line settings, its device names) is in
// posix_serial_link_test.cpp and win32_serial_link_test.cpp.
#include "serial_link_fixture.h"

#include <quennet/quennet.h>

#include <string>

namespace quennet {
namespace {

using namespace testing_support;

TEST_F(SerialLink, ExchangeFillsChecksumAndReadsOneReply) {
  Bytes frame = command(0x22);
  ReplyBuffer reply(0xAA);
  ASSERT_EQ(Serial_SendAndRecv(handle_, frame.data(), reply.data(), 5), QUENNET_OK);
  EXPECT_EQ(frame, (Bytes{0x0A, 0xFF, 0x02, 0x22, 0xD3}));
  EXPECT_EQ(sim_.received_frames(), std::vector<Bytes>{frame});
  EXPECT_EQ(reply.head(7), kVersionReply);
  EXPECT_EQ(reply.bytes[7], 0xAA);
}

TEST_F(SerialLink, ControlBytesCrossUnchangedBothWays) {
  // XON, XOFF, CR and LF as addresses and values: a line that is not raw would eat or
  // translate them on the way out or on the way back.
  const Bytes values = {0x11, 0x13, 0x0D, 0x0A, 0x7F, 0x03, 0x1C, 0x00};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::uint8_t address = values[(i + 1) % values.size()];
    Bytes frame = command(0x23, {address, values[i]}, 0x13);
    ReplyBuffer reply;
    ASSERT_EQ(exchange(frame, reply), QUENNET_OK) << i;
    ASSERT_TRUE(sim_.wait_for_frames(1, 1s));
    EXPECT_EQ(sim_.received_frames().back(), frame) << i;
    sim_.clear_received();

    ReplyBuffer read_back;
    ASSERT_EQ(exchange(command(0x24, {address}), read_back), QUENNET_OK) << i;
    EXPECT_EQ(read_back.bytes[4], values[i]) << i;
    EXPECT_EQ(frame::validate_reply(read_back.bytes), QUENNET_OK) << i;
    sim_.clear_received();
  }
}

// The call returns at its 650 ms header time-out: the wait for a late reply is not its own.
TEST_F(SerialLink, SilentReaderIsAReceiveFailure) {
  sim_.set_fault(std::nullopt, fault([](sim::Fault& f) { f.silent = true; }));
  ReplyBuffer reply(0xAA);
  const Stopwatch watch;
  EXPECT_EQ(exchange(command(0x22), reply), QUENNET_ERR_RECEIVE);
  EXPECT_GE(watch.elapsed(), 500ms);
  EXPECT_LT(watch.elapsed(), 1200ms);
  EXPECT_EQ(reply.bytes, ReplyBuffer(0xAA).bytes);
}

// A reply that comes after the call has returned, within the window that follows a time-out:
// the next exchange, started right away, first waits out the window and drops it.
TEST_F(SerialLink, LateReplyAfterTheCallReturnedIsNotTheNextOnesAnswer) {
  static constexpr auto kLate = 1000ms;
  sim_.set_fault(0x22, fault([](sim::Fault& f) { f.delay = kLate; }));
  const Stopwatch first;
  EXPECT_EQ(exchange(command(0x22)), QUENNET_ERR_RECEIVE);
  EXPECT_LT(first.elapsed(), kLate) << "the call waited for the late reply";
  sim_.clear_faults();
  ReplyBuffer reply;
  ASSERT_EQ(exchange(command(0x2B), reply), QUENNET_OK);
  EXPECT_EQ(reply.bytes[2], 16) << "the version's late reply was taken for the network block";
  EXPECT_EQ(frame::validate_reply(reply.bytes), QUENNET_OK);
  // It sent only once the late reply had come and the line had been quiet after it.
  EXPECT_GE(first.elapsed(), kLate + 100ms);
}

// Closing a port that a time-out left suspect waits for nothing, and the port opened again
// (often on the same descriptor) starts clean.
TEST_F(SerialLink, ClosingASuspectPortWaitsForNothing) {
  sim_.set_fault(std::nullopt, fault([](sim::Fault& f) { f.silent = true; }));
  EXPECT_EQ(exchange(command(0x22)), QUENNET_ERR_RECEIVE);
  const Stopwatch closing;
  EXPECT_EQ(Serial_CloseSeries(handle_), QUENNET_SERIAL_CLOSED);
  handle_ = 0;
  EXPECT_LT(closing.elapsed(), 300ms);
  sim_.clear_faults();
  ASSERT_EQ(Serial_OpenSeries(&handle_, path_.c_str(), 115200), QUENNET_OK);
  const Stopwatch fresh;
  expect_version_reply();
  EXPECT_LT(fresh.elapsed(), 550ms) << "the port opened again waited out the closed one's window";
}

struct BadReplyCase {
  const char* name;
  void (*edit)(sim::Fault&);
  int expected;
  bool rest_arrives_late = false;
};

const BadReplyCase kBadReplies[] = {
    {"status_3", [](sim::Fault& f) { f.status = 3; }, QUENNET_ERR_REPLY},
    {"only_the_header", [](sim::Fault& f) { f.close_after = 3; }, QUENNET_ERR_REPLY},
    {"header_cut_short", [](sim::Fault& f) { f.close_after = 2; }, QUENNET_ERR_REPLY},
    {"wrong_first_byte", [](sim::Fault& f) { f.garbage = {0x55}; }, QUENNET_ERR_REPLY},
    // A length below 2 leaves no room for a status and a checksum, even when the sum is right.
    {"length_below_two", [](sim::Fault& f) { f.reply = Bytes{0x0B, 0xF5, 0x00}; }, QUENNET_ERR_REPLY},
    {"rest_too_late", [](sim::Fault& f) { f.split = 2; f.gap = 800ms; }, QUENNET_ERR_REPLY, true},
    {"split_within_time", [](sim::Fault& f) { f.split = 3; f.gap = 30ms; }, QUENNET_OK},
    {"delayed_within_time", [](sim::Fault& f) { f.delay = 200ms; }, QUENNET_OK},
};

void PrintTo(const BadReplyCase& row, std::ostream* out) { *out << row.name; }

class SerialBadReply : public SerialLink, public testing::WithParamInterface<BadReplyCase> {};

TEST_P(SerialBadReply, ResultAndTheNextExchangeIsInStep) {
  sim_.set_fault(0x22, fault(GetParam().edit));
  EXPECT_EQ(exchange(command(0x22)), GetParam().expected);
  sim_.clear_faults();
  // A serial line cannot tell a late byte from a new one: let the rest of the faulty reply
  // land, so that it waits in the queue the next exchange discards (unless it landed while the
  // exchange still listened for stragglers, and went with it).
  if (GetParam().rest_arrives_late) {
    static_cast<void>(wait_for_input(handle_, false, 1500ms));
  }
  expect_version_reply();
}

INSTANTIATE_TEST_SUITE_P(Faults, SerialBadReply, testing::ValuesIn(kBadReplies),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SerialLink, BytesWaitingBeforeTheCommandAreDiscarded) {
  sim_.set_fault(0x22, fault([](sim::Fault& f) { f.extra = {0x0B, 0xFF, 0x02, 0x00, 0xF4}; }));
  expect_version_reply();
  sim_.clear_faults();
  ReplyBuffer reply;
  ASSERT_EQ(exchange(command(0x2B), reply), QUENNET_OK);
  EXPECT_EQ(reply.bytes[2], 16);
}

TEST_F(SerialLink, ReaderGoneIsAFailureNotSuccess) {
  sim_.stop();
  const int result = exchange(command(0x22));
  EXPECT_TRUE(result == QUENNET_ERR_RECEIVE || result == QUENNET_ERR_SEND) << result;
}

TEST_F(SerialLink, RateWithoutAStandardConstant) {
  ASSERT_EQ(Serial_CloseSeries(handle_), QUENNET_SERIAL_CLOSED);
  handle_ = 0;
  ASSERT_EQ(Serial_OpenSeries(&handle_, path_.c_str(), 250000), QUENNET_OK);
  expect_version_reply();
}

TEST_F(SerialLink, PortInUseByThisProcessCannotBeOpenedAgain) {
  if (running_under_wine()) GTEST_SKIP() << "wine does not enforce a COM port's share mode 0";
  QuennetHandle second = 0;
  EXPECT_EQ(Serial_OpenSeries(&second, path_.c_str(), 115200), QUENNET_ERR_OPEN);
  EXPECT_EQ(second, QUENNET_INVALID_HANDLE);
  expect_version_reply();
}

TEST_F(SerialLink, ArgumentsAreCheckedBeforeAnythingIsSent) {
  Bytes frame = command(0x22);
  ReplyBuffer reply;
  EXPECT_EQ(Serial_SendAndRecv(handle_, nullptr, reply.data(), 5), QUENNET_ERR_ARGUMENT);
  EXPECT_EQ(Serial_SendAndRecv(handle_, frame.data(), nullptr, 5), QUENNET_ERR_ARGUMENT);
  EXPECT_EQ(Serial_SendAndRecv(handle_, frame.data(), reply.data(), 0), QUENNET_ERR_ARGUMENT);
  expect_version_reply();
  EXPECT_EQ(sim_.received_frames().size(), 1u);
}

// ---- Opening failures ----------------------------------------------------------------------

TEST(SerialOpen, RefusedRateLeavesThePortOpen) {
  sim::Simulator sim;
  const SerialSide serial(sim);
  const std::string& path = serial.port();
  for (const int baud : {0, -9600}) {
    QuennetHandle handle = 0;
    EXPECT_EQ(Serial_OpenSeries(&handle, path.c_str(), baud), QUENNET_ERR_SET_SETTINGS) << baud;
    EXPECT_GT(handle, 2);
    EXPECT_EQ(Serial_CloseSeries(handle), QUENNET_SERIAL_CLOSED);
  }
}

}  // namespace
}  // namespace quennet
