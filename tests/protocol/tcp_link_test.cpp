// The TCP link on every platform: exchanges, gathering, faults, late bytes, opening and closing.
// What needs the platform's own sockets is in posix_tcp_link_test.cpp and win32_tcp_link_test.cpp.
#include "link_test_support.h"
#include "tcp_link.h"
#include "test_platform.h"

#include <quennet/quennet.h>

#include <string>

namespace quennet {
namespace {

using namespace testing_support;

class TcpLink : public LinkExchange<Socket_SendAndRecv> {
 protected:
  void SetUp() override {
    port_ = sim_.start_tcp();
    ASSERT_EQ(Socket_ConnectSocket(&sock_, "127.0.0.1", port_), QUENNET_OK);
    ASSERT_GT(sock_, 2);
  }
  void TearDown() override {
    if (sock_ != 0) {
      EXPECT_EQ(Socket_CloseSocket(sock_), QUENNET_OK);
    }
  }

  sim::Simulator sim_;
  std::uint16_t port_ = 0;
  QuennetHandle& sock_ = link_;
};

TEST_F(TcpLink, ExchangeFillsChecksumAndGathersReply) {
  Bytes frame = command(0x22);
  ReplyBuffer reply(0xAA);
  ASSERT_EQ(Socket_SendAndRecv(sock_, frame.data(), reply.data(), 5), QUENNET_OK);
  EXPECT_EQ(frame, (Bytes{0x0A, 0xFF, 0x02, 0x22, 0xD3}));
  EXPECT_EQ(sim_.received_frames(), std::vector<Bytes>{frame});
  EXPECT_EQ(reply.head(7), kVersionReply);
  // Nothing past the reply is written.
  EXPECT_EQ(reply.bytes[7], 0xAA);
  EXPECT_EQ(reply.bytes[1023], 0xAA);
}

TEST_F(TcpLink, NonZeroStatusIsABadReply) {
  sim_.set_fault(0x22, fault([](sim::Fault& f) { f.status = 5; }));
  ReplyBuffer reply;
  EXPECT_EQ(exchange(command(0x22), reply), QUENNET_ERR_REPLY);
  EXPECT_EQ(reply.head(5), (Bytes{0x0B, 0xFF, 0x02, 0x05, 0xEF}));
}

TEST_F(TcpLink, WrongChecksumIsLeftToValidation) {
  sim_.set_fault(0x22, fault([](sim::Fault& f) { f.bad_checksum = true; }));
  ReplyBuffer reply;
  ASSERT_EQ(exchange(command(0x22), reply), QUENNET_OK);
  EXPECT_EQ(frame::validate_reply(reply.bytes), QUENNET_ERR_CHECKSUM);
}

TEST_F(TcpLink, SplitReplyIsGathered) {
  sim_.set_fault(0x22, fault([](sim::Fault& f) {
    f.split = 4;
    f.gap = 30ms;
  }));
  expect_version_reply();
}

// The call returns at its 2 s time-out: the wait for a late reply is not its own.
TEST_F(TcpLink, SilentReaderTimesOut) {
  sim_.set_fault(std::nullopt, fault([](sim::Fault& f) { f.silent = true; }));
  ReplyBuffer reply(0xAA);
  const Stopwatch watch;
  EXPECT_EQ(exchange(command(0x22), reply), QUENNET_ERR_RECEIVE);
  EXPECT_GE(watch.elapsed(), 1500ms);
  EXPECT_LT(watch.elapsed(), 2500ms);
  EXPECT_EQ(reply.bytes[0], 0xAA);
}

// A reply that comes after the call has returned, within the window that follows a time-out:
// the next exchange, started right away, first waits out the window and drops it.
TEST_F(TcpLink, LateReplyAfterTheCallReturnedIsNotTheNextOnesAnswer) {
  static constexpr auto kLate = 2400ms;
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

// Later than the window: the reply is dropped before the next send instead.
// (Replies within the window: tests/robustness/hostile_reader_test.cpp.)
TEST_F(TcpLink, ReplyLaterThanTheQuietWindowIsDiscardedBeforeTheNextSend) {
  sim_.set_fault(0x22, fault([](sim::Fault& f) { f.delay = 3200ms; }));
  EXPECT_EQ(exchange(command(0x22)), QUENNET_ERR_RECEIVE);
  sim_.clear_faults();
  // Wait until the late version reply sits on the socket, then ask for something else.
  ASSERT_TRUE(wait_for_input(sock_, true, 3s));
  ReplyBuffer reply;
  ASSERT_EQ(exchange(command(0x2B), reply), QUENNET_OK);
  EXPECT_EQ(reply.bytes[2], 16);
  EXPECT_EQ(frame::validate_reply(reply.bytes), QUENNET_OK);
}

// Closing a link that a time-out left suspect waits for nothing, and a link opened after it
// (often on the same descriptor) starts clean.
TEST_F(TcpLink, ClosingASuspectLinkWaitsForNothing) {
  sim_.set_fault(std::nullopt, fault([](sim::Fault& f) { f.silent = true; }));
  EXPECT_EQ(exchange(command(0x22)), QUENNET_ERR_RECEIVE);
  const Stopwatch closing;
  EXPECT_EQ(Socket_CloseSocket(sock_), QUENNET_OK);
  sock_ = 0;
  EXPECT_LT(closing.elapsed(), 300ms);
  sim_.clear_faults();
  ASSERT_EQ(Socket_ConnectSocket(&sock_, "127.0.0.1", port_), QUENNET_OK);
  const Stopwatch fresh;
  expect_version_reply();
  EXPECT_LT(fresh.elapsed(), 550ms) << "the new link waited out the closed one's window";
}

TEST_F(TcpLink, RestOfReplyMissingIsABadReply) {
  // The three header bytes arrive; the four they announce come too late.
  sim_.set_fault(0x22, fault([](sim::Fault& f) {
    f.split = 2;
    f.gap = 2500ms;
  }));
  const Stopwatch watch;
  EXPECT_EQ(exchange(command(0x22)), QUENNET_ERR_REPLY);
  EXPECT_LT(watch.elapsed(), 8s);
}

TEST_F(TcpLink, LengthBelowTwoIsABadReplyWhateverTheBufferHeld) {
  // Sums that come out right, but no room for a status or a checksum: the status byte would be
  // whatever the caller's buffer held.
  const Bytes too_short[] = {{0x0B, 0xF5, 0x00}, {0x0B, 0xF4, 0x01, 0x00}};
  for (const Bytes& canned : too_short) {
    sim::Fault f;
    f.reply = canned;
    sim_.set_fault(0x22, f);
    for (const int old_status : {0x00, 0x07}) {
      ReplyBuffer reply;
      reply.bytes[3] = static_cast<std::uint8_t>(old_status);
      EXPECT_EQ(exchange(command(0x22), reply), QUENNET_ERR_REPLY) << canned.size() << " " << old_status;
    }
  }
  sim_.clear_faults();
  expect_version_reply();
}

TEST_F(TcpLink, GarbageFirstIsABadReplyAndTheNextExchangeIsInStep) {
  sim_.set_fault(0x22, fault([](sim::Fault& f) { f.garbage = {0x55, 0x0B}; }));
  EXPECT_EQ(exchange(command(0x22)), QUENNET_ERR_REPLY);
  sim_.clear_faults();
  expect_version_reply();
}

TEST_F(TcpLink, BytesAfterTheReplyDoNotReachTheNextExchange) {
  sim_.set_fault(0x22, fault([](sim::Fault& f) { f.extra = {0x0B, 0xFF, 0x02, 0x00, 0xF4}; }));
  expect_version_reply();
  sim_.clear_faults();
  expect_version_reply();
}

TEST_F(TcpLink, ConnectionClosedByTheReader) {
  sim_.set_fault(0x22, fault([](sim::Fault& f) { f.close_after = 4; }));
  EXPECT_EQ(exchange(command(0x22)), QUENNET_ERR_RECEIVE);
  // Later exchanges on the dead connection fail without SIGPIPE killing the process.
  for (int i = 0; i < 3; ++i) {
    const int result = exchange(command(0x22));
    EXPECT_TRUE(result == QUENNET_ERR_SEND || result == QUENNET_ERR_RECEIVE) << result;
  }
}

TEST_F(TcpLink, NoReplyCommandReturnsRightAfterSending) {
  ReplyBuffer reply(0xAA);
  const Stopwatch watch;
  Bytes frame = command(0x3F);
  EXPECT_EQ(exchange(frame, reply), QUENNET_OK);
  EXPECT_LT(watch.elapsed(), 1s);
  EXPECT_EQ(reply.bytes, ReplyBuffer(0xAA).bytes);
  ASSERT_TRUE(sim_.wait_for_frames(1, 2s));
  EXPECT_EQ(sim_.received_frames()[0], (Bytes{0x0A, 0xFF, 0x02, 0x3F, 0xB6}));
}

TEST_F(TcpLink, ArgumentsAreCheckedBeforeAnythingIsSent) {
  Bytes frame = command(0x22);
  ReplyBuffer reply;
  EXPECT_EQ(Socket_SendAndRecv(sock_, nullptr, reply.data(), 5), QUENNET_ERR_ARGUMENT);
  EXPECT_EQ(Socket_SendAndRecv(sock_, frame.data(), nullptr, 5), QUENNET_ERR_ARGUMENT);
  EXPECT_EQ(Socket_SendAndRecv(sock_, frame.data(), reply.data(), 4), QUENNET_ERR_ARGUMENT);
  EXPECT_EQ(Socket_SendAndRecv(sock_, frame.data(), reply.data(), -1), QUENNET_ERR_ARGUMENT);
  expect_version_reply();
  EXPECT_EQ(sim_.received_frames().size(), 1u);
}

// ---- Opening and closing -------------------------------------------------------------------

TEST(TcpOpen, RefusedConnectionFailsAtOnceAndLeavesTheSocket) {
  ClosedPort closed;
  QuennetHandle sock = 0;
  const Stopwatch watch;
  EXPECT_EQ(Socket_ConnectSocket(&sock, "127.0.0.1", closed.port()), QUENNET_ERR_CONNECT);
  EXPECT_LT(watch.elapsed(), 1s);
  EXPECT_GT(sock, 2);
  EXPECT_EQ(Socket_CloseSocket(sock), QUENNET_OK);
}

TEST(TcpOpen, TextThatIsNotAnIpv4AddressIsNeverResolved) {
  for (const char* text : {"localhost", "127.0.0", "127.0.0.256", "", " 127.0.0.1", "::1"}) {
    QuennetHandle sock = 0;
    const Stopwatch watch;
    EXPECT_EQ(Socket_ConnectSocket(&sock, text, 100), QUENNET_ERR_CONNECT) << text;
    EXPECT_LT(watch.elapsed(), 1s) << text;
    EXPECT_GT(sock, 2) << text;
    Socket_CloseSocket(sock);
  }
}

TEST(TcpOpen, PortUsesTheLowSixteenBits) {
  sim::Simulator sim;
  const std::uint16_t port = sim.start_tcp();
  QuennetHandle sock = 0;
  ASSERT_EQ(Socket_ConnectSocket(&sock, "127.0.0.1", 0x10000 + port), QUENNET_OK);
  Socket_CloseSocket(sock);
}

TEST(TcpOpen, ArgumentsAndClose) {
  QuennetHandle sock = 0;
  EXPECT_EQ(Socket_ConnectSocket(nullptr, "127.0.0.1", 100), QUENNET_ERR_ARGUMENT);
  EXPECT_EQ(Socket_ConnectSocket(&sock, nullptr, 100), QUENNET_ERR_ARGUMENT);
  EXPECT_EQ(sock, 0);
  EXPECT_EQ(Socket_CloseSocket(0), QUENNET_ERR_NO_HANDLE);
}

}  // namespace
}  // namespace quennet
