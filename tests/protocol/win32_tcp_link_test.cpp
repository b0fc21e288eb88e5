// The TCP link on Windows: the Winsock references it takes and gives back. The tests hold a
// reference of their own, as a program with sockets of its own does; the library must never
// give back more than it took, or that program's sockets would stop working.
#include "link_test_support.h"
#include "test_platform.h"

#include <quennet/quennet.h>

#include <winsock2.h>

namespace quennet {
namespace {

using namespace testing_support;

// True while this process's own Winsock reference still holds: a socket can be made.
bool socket_layer_started() {
  const SOCKET sock = ::socket(AF_INET, SOCK_STREAM, 0);
  if (sock == INVALID_SOCKET) return false;
  ::closesocket(sock);
  return true;
}

TEST(TcpOpen, EveryOutcomeGivesBackExactlyTheReferenceItTook) {
  WSADATA data{};
  ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
  ClosedPort closed;
  sim::Simulator sim;
  const std::uint16_t open_port = sim.start_tcp();

  struct Attempt {
    const char* name;
    const char* address;
    int port;
  };
  const Attempt attempts[] = {
      {"connected", "127.0.0.1", open_port},
      {"refused", "127.0.0.1", closed.port()},
      {"not an address", "localhost", 100},
  };
  // Repeated more often than this process holds references (its own, the simulator's, the
  // closed port's): a reference given back too many would show as no socket at all.
  for (const Attempt& attempt : attempts) {
    for (int round = 0; round < 4; ++round) {
      QuennetHandle sock = 0;
      Socket_ConnectSocket(&sock, attempt.address, attempt.port);
      // The caller closes whatever socket it was handed, after a failure too.
      if (sock != 0) {
        EXPECT_EQ(Socket_CloseSocket(sock), QUENNET_OK) << attempt.name;
      }
    }
    EXPECT_TRUE(socket_layer_started()) << attempt.name;
  }
  ::WSACleanup();
}

}  // namespace
}  // namespace quennet
