// What both POSIX TCP front ends (the threads and the fleet's loop) do alike to a client socket.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace quennet::sim {

// The kernel's buffer each way for one client: frames and replies are a few bytes, and a client
// that sends and never reads gets no more room than this in the kernel.
inline constexpr std::size_t kSocketBuffer = 64 * 1024;
// What is read of a leaving client's last bytes before its socket closes.
inline constexpr std::size_t kDrainOnClose = 64 * 1024;

// Split replies must leave as separate segments, not wait for an acknowledgement.
inline void tune_client_socket(int fd) {
  const int on = 1;
  const int size = static_cast<int>(kSocketBuffer);
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

// Reads what the client still had in flight, so the close goes out as FIN, not RST, and the
// client reads every byte sent before it; a client that keeps sending gets its RST. The socket
// is non-blocking.
inline void shut_client_socket(int fd) {
  std::array<std::uint8_t, 4096> sink{};
  for (std::size_t left = kDrainOnClose; left > 0 && ::read(fd, sink.data(), sink.size()) > 0;) {
    left -= std::min(left, sink.size());
  }
  ::shutdown(fd, SHUT_RDWR);
}

}  // namespace quennet::sim
