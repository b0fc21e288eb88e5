// The TCP link on Linux: a connection left unanswered by a full accept queue, and sockets above
// the standard streams.
#include "link_test_support.h"

#include <quennet/quennet.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace quennet {
namespace {

using namespace testing_support;

TEST(TcpOpen, UnansweredConnectionTimesOut) {
  // A listener with a full accept queue drops further connection attempts unanswered.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const int port = ntohs(address.sin_port);

  std::vector<QuennetHandle> queued;
  int result = QUENNET_OK;
  Clock::duration last{};
  for (int i = 0; i < 8 && result == QUENNET_OK; ++i) {
    QuennetHandle sock = 0;
    const Stopwatch watch;
    result = Socket_ConnectSocket(&sock, "127.0.0.1", port);
    last = watch.elapsed();
    queued.push_back(sock);
  }
  EXPECT_EQ(result, QUENNET_ERR_CONNECT);
  EXPECT_GE(last, 1500ms);
  EXPECT_LT(last, 8s);
  for (QuennetHandle sock : queued) Socket_CloseSocket(sock);
  ::close(listener);
}

TEST(TcpOpen, SocketIsNeverZeroEvenWithStandardStreamsClosed) {
  sim::Simulator sim;
  const std::uint16_t port = sim.start_tcp();
  const int saved_stdin = ::dup(0);
  ::close(0);
  QuennetHandle sock = 0;
  const int result = Socket_ConnectSocket(&sock, "127.0.0.1", port);
  ::dup2(saved_stdin, 0);
  ::close(saved_stdin);
  EXPECT_EQ(result, QUENNET_OK);
  EXPECT_GT(sock, 2);
  Socket_CloseSocket(sock);
}

}  // namespace
}  // namespace quennet
