// The C++ face's links: each owns its handle, moves it, closes it once, and reports a failed
// open or close.
#include "test_platform.h"

#include <quennet/reader.hpp>
#include <quennet/sim/simulator.h>

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <system_error>
#include <utility>

namespace quennet {
namespace {

using namespace testing_support;

// A version command frame, its checksum byte left 0.
std::array<unsigned char, 5> version_frame() { return {0x0A, 0xFF, 0x02, 0x22, 0x00}; }

class TcpLinks : public testing::Test {
 protected:
  sim::Simulator sim;
  const std::uint16_t port = sim.start_tcp();
};

TEST_F(TcpLinks, AMoveHandsTheSocketOverAndLeavesTheSourceClosed) {
  tcp_link first = tcp_link::connect("127.0.0.1", port);
  ASSERT_TRUE(first.is_open());
  const QuennetHandle socket = first.native_handle();

  tcp_link second = std::move(first);
  EXPECT_FALSE(first.is_open());  // NOLINT(bugprone-use-after-move): a moved-from link is not open
  EXPECT_EQ(second.native_handle(), socket);

  link either = std::move(second);
  EXPECT_FALSE(second.is_open());  // NOLINT(bugprone-use-after-move)
  EXPECT_FALSE(either.is_serial());
  EXPECT_EQ(either.socket_handle(), socket);
  EXPECT_EQ(either.serial_handle(), 0);

  reader over(std::move(either));
  EXPECT_EQ(over.connection().socket_handle(), socket);
  EXPECT_EQ(over.version().major, 1);
}

TEST_F(TcpLinks, ARawExchangeGoesOverTheLinkItHolds) {
  link either = tcp_link::connect("127.0.0.1", port);
  auto frame = version_frame();
  std::array<unsigned char, 1024> reply{};
  EXPECT_EQ(either.exchange(frame.data(), reply.data(), static_cast<int>(frame.size())), QUENNET_OK);
  EXPECT_EQ(reply[0], 0x0B);
  EXPECT_EQ(reply[4], 1);  // the simulator's major version

  link none;
  EXPECT_EQ(none.exchange(frame.data(), reply.data(), static_cast<int>(frame.size())), QUENNET_ERR_LINK_CHOICE);
  std::error_code ec;
  reader unlinked{link()};
  unlinked.version(ec);
  EXPECT_EQ(ec, make_error_code(QUENNET_ERR_LINK_CHOICE));
}

TEST_F(TcpLinks, AnExplicitCloseReportsAndLeavesTheLinkClosed) {
  link either = tcp_link::connect("127.0.0.1", port);
  std::error_code ec = make_error_code(QUENNET_ERR_SEND);
  either.close(ec);
  EXPECT_FALSE(ec);
  EXPECT_FALSE(either.is_open());
  EXPECT_NO_THROW(either.close());  // a link that is not open is left as it is

  tcp_link released = tcp_link::connect("127.0.0.1", port);
  const QuennetHandle socket = released.release();
  EXPECT_FALSE(released.is_open());
  EXPECT_EQ(Socket_CloseSocket(socket), QUENNET_OK);  // still open: the release did not close it
}

TEST_F(TcpLinks, AFailedConnectLeavesNoLinkAndNamesItsStep) {
  const ClosedPort refused;
  std::error_code ec;
  const tcp_link none = tcp_link::connect("127.0.0.1", refused.port(), ec);
  EXPECT_EQ(ec, make_error_code(QUENNET_ERR_CONNECT));
  EXPECT_FALSE(none.is_open());
  try {
    tcp_link::connect("not an address", port);
    ADD_FAILURE() << "no error";
  } catch (const error& e) {
    EXPECT_EQ(e.code(), make_error_code(QUENNET_ERR_CONNECT));
    EXPECT_STREQ(e.step(), "TCP connect");
    EXPECT_STREQ(e.function(), "Socket_ConnectSocket");
  }
}

TEST(SerialLinks, AFailedOpenNamesItsStep) {
  std::error_code ec;
  const serial_link none = serial_link::open("/nonexistent/quennet-port", 115200, ec);
  EXPECT_EQ(ec, make_error_code(QUENNET_ERR_OPEN));
  EXPECT_FALSE(none.is_open());
  try {
    serial_link::open("/nonexistent/quennet-port");
    ADD_FAILURE() << "no error";
  } catch (const error& e) {
    EXPECT_EQ(e.code(), make_error_code(QUENNET_ERR_OPEN));
    EXPECT_STREQ(e.step(), "serial open");
    EXPECT_STREQ(e.function(), "Serial_OpenSeries");
  }
}

// The port is taken for exclusive use, so whether it is still open shows in whether it opens
// again (wine does not enforce it).
TEST(SerialLinks, TheLastOwnerClosesThePortOnce) {
  if (running_under_wine()) GTEST_SKIP() << "wine opens a port in use again";
  sim::Simulator sim;
  const SerialSide side(sim);
  const auto opens_again = [&] {
    std::error_code ec;
    serial_link::open(side.port(), 115200, ec);
    return !ec;
  };
  {
    serial_link first = serial_link::open(side.port());
    EXPECT_FALSE(opens_again());
    serial_link second = std::move(first);
    first = serial_link();  // assigning to the moved-from link closes nothing
    EXPECT_FALSE(opens_again());
    link either = std::move(second);
    EXPECT_TRUE(either.is_serial());
    EXPECT_EQ(either.socket_handle(), 0);
    EXPECT_FALSE(opens_again());
  }
  EXPECT_TRUE(opens_again());

  serial_link closed = serial_link::open(side.port());
  closed.close();
  EXPECT_FALSE(closed.is_open());
  EXPECT_TRUE(opens_again());
}

TEST(SerialLinks, ACloseThatFailsIsReported) {
  // A handle no open port has: closing it fails.
  const QuennetHandle stale = INT_MAX - 3;
  std::error_code ec;
  serial_link::adopt(stale).close(ec);
  EXPECT_EQ(ec, std::make_error_code(std::errc::io_error));

  link either = serial_link::adopt(stale);
  try {
    either.close();
    ADD_FAILURE() << "no error";
  } catch (const error& e) {
    EXPECT_EQ(e.code(), std::make_error_code(std::errc::io_error));
    EXPECT_STREQ(e.step(), "serial close");
    EXPECT_STREQ(e.function(), "Serial_CloseSeries");
  }
  EXPECT_FALSE(either.is_open());
}

TEST(ErrorCategory, TellsTheLibrarysTexts) {
  EXPECT_STREQ(category().name(), "quennet");
  for (const int result : {QUENNET_ERR_RECEIVE, QUENNET_ERR_CHECKSUM, QUENNET_ERR_OPEN, 12345})
    EXPECT_EQ(make_error_code(result).message(), Quennet_ResultText(result)) << result;
  EXPECT_FALSE(make_error_code(QUENNET_OK));
}

}  // namespace
}  // namespace quennet
