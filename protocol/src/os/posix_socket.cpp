// TCP sockets on POSIX. There is no socket layer to start or release.
#include "posix_descriptor.h"
#include "socket_address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <thread>

namespace quennet::os {

using posix::poll_one;

// Carries IPv4 TCP over plain descriptors. A connection goes from tcp_socket() through
// tcp_set_nonblocking() and tcp_start_connect() to tcp_wait_connected(), which settles an attempt
// still in progress. Receiving polls against a deadline and then reads without blocking, whatever
// mode the socket is in, while sending follows the socket's own mode and time-out.
bool socket_layer_start() { return true; }

void socket_layer_release() {}

Handle tcp_socket() {
  return posix::lift_descriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

// 2500 ms becomes tv_sec 2 and tv_usec 500000. A zero time-out means no limit to the kernel. The
// waits by poll() in this unit keep their own deadlines and ignore these values.
bool tcp_set_io_timeouts(Handle sock, milliseconds timeout) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(seconds.count());
  tv.tv_usec = static_cast<suseconds_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(timeout - seconds).count());
  const int fd = static_cast<int>(sock);
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

bool tcp_set_nonblocking(Handle sock, bool nonblocking) {
  const int fd = static_cast<int>(sock);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int wanted = nonblocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, wanted) == 0;
}

ConnectStart tcp_start_connect(Handle sock, std::uint32_t address_be, std::uint16_t port) {
  sockaddr_in peer;
  fill_ipv4_peer(peer, address_be, port);
  if (::connect(static_cast<int>(sock), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
    return ConnectStart::Connected;
  // A connect() interrupted by a signal goes on in the background just like a non-blocking one, so
  // both are left to tcp_wait_connected() and not started again.
  return errno == EINPROGRESS || errno == EINTR ? ConnectStart::InProgress : ConnectStart::Failed;
}

bool tcp_wait_connected(Handle sock, milliseconds timeout) {
  const int fd = static_cast<int>(sock);
  const int events = poll_one(fd, POLLOUT, Clock::now() + timeout);
  if (events <= 0) return false;
  // A refused connection polls as writable too: only the pending error tells them apart.
  int error = 0;
  socklen_t size = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

long tcp_send(Handle sock, const std::uint8_t* data, std::size_t size) {
  ssize_t sent;
  do {
    // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE and by default end
    // the process. The count returned may be below `size`; the rest is the caller's to send.
    sent = ::send(static_cast<int>(sock), data, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return static_cast<long>(sent);
}

void tcp_pause_discarding_input(Handle sock, milliseconds duration) {
  const int fd = static_cast<int>(sock);
  const auto end = Clock::now() + duration;
  for (;;) {
    const auto left = end - Clock::now();
    if (left <= Clock::duration::zero()) return;
    // ppoll() takes seconds and nanoseconds apart: 1.5 s left gives 1 and 500000000.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec wait{static_cast<time_t>(seconds.count()),
                        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::ppoll(&entry, 1, &wait, nullptr);
    if (ready == 0) return;
    if (ready < 0 && errno == EINTR) continue;
    bool open = ready > 0 && (entry.revents & POLLIN) != 0;
    if (open) {
      std::uint8_t sink[256];
      ssize_t got;
      // A peer that never stops sending must not hold the pause past its end.
      while ((got = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT)) > 0 && Clock::now() < end) {
      }
      // An emptied queue leads back to polling for the time left. If the loop stopped on the
      // clock, `got` is still positive, `open` turns false, and the sleep below returns at once
      // because `end` has passed.
      open = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
    if (!open) {
      // Ended, failed or not a socket: nothing more will arrive to drop, and polling again
      // would return at once.
      std::this_thread::sleep_until(end);
      return;
    }
  }
}

Receive tcp_receive_some(Handle sock, std::uint8_t* data, std::size_t size,
                         Clock::time_point deadline, std::size_t* received) {
  const int fd = static_cast<int>(sock);
  *received = 0;
  for (;;) {
    const int events = poll_one(fd, POLLIN, deadline);
    if (events < 0) return Receive::Failed;
    if (events == 0) return Receive::TimedOut;
    // Readiness can be gone by the time of the read, so recv() must not block; the loop then polls
    // again with the same deadline, and retries add no time. `size` must not be 0, or the 0
    // returned would read as Closed.
    const ssize_t got = ::recv(fd, data, size, MSG_DONTWAIT);
    if (got > 0) {
      *received = static_cast<std::size_t>(got);
      return Receive::Data;
    }
    if (got == 0) return Receive::Closed;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Receive::Failed;
  }
}

void tcp_close(Handle sock) { ::close(static_cast<int>(sock)); }

}  // namespace quennet::os
