// The tests' platform helpers on Linux: ptys of the simulator's own, poll, plain sockets.
#include "test_platform.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quennet::testing_support {

// The pty belongs to the simulator, so slot_ stays -1 and the destructor has nothing to give back.
SerialSide::SerialSide(sim::Simulator& sim) : port_(sim.start_pty()) {}

SerialSide::~SerialSide() = default;

bool wait_for_input(QuennetHandle handle, bool, std::chrono::milliseconds timeout) {
  pollfd entry{static_cast<int>(handle), POLLIN, 0};
  // A timeout gives 0 and an error -1, so both read as false.
  return ::poll(&entry, 1, static_cast<int>(timeout.count())) == 1;
}

ClosedPort::ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  socket_ = fd;
  // The port stays zero, so bind lets the kernel pick a free one and getsockname reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
}

// Holding the socket open until here keeps the port reserved.
ClosedPort::~ClosedPort() { ::close(static_cast<int>(socket_)); }

bool running_under_wine() { return false; }

}  // namespace quennet::testing_support
