// The TCP link on Linux: a connection left unanswered by a full accept queue, and sockets above
// the standard streams.
#include "link_test_support.h"

#include <quennet/quennet.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

// The connection is opened in a child whose standard streams are closed; the simulator stays in
// this process, where fd 0 is never free, so its accept cannot take the 0 the test frees.
TEST(TcpOpen, SocketIsNeverZeroEvenWithStandardStreamsClosed) {
  sim::Simulator sim;
  const std::uint16_t port = sim.start_tcp();
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(0);
    ::close(1);
    ::close(2);
    QuennetHandle sock = 0;
    const long outcome[2] = {Socket_ConnectSocket(&sock, "127.0.0.1", port), static_cast<long>(sock)};
    const bool written = ::write(pipe_fds[1], outcome, sizeof outcome) == static_cast<ssize_t>(sizeof outcome);
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  long outcome[2] = {-1, -1};
  const ssize_t got = ::read(pipe_fds[0], outcome, sizeof outcome);
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof outcome));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(outcome[0], QUENNET_OK);
  EXPECT_GT(outcome[1], 2);
}

}  // namespace
}  // namespace quennet
