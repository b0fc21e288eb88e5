/*
 * Makes a connected pair of descriptors, over loopback TCP or a pty, and answers one end from a
 * background thread while the caller uses the other. The constructor builds the pair, makes both
 * ends non-blocking and starts serve(); from then on round_trip() and serve() meet only through
 * the link itself. The thread waits on its end and on an eventfd. The destructor signals that
 * eventfd and joins the thread before closing any descriptor, so serve() never polls a closed one.
 */
#include "bare_peers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace quennet::bench {
namespace {


[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

int checked(int result, const char* what) {
  if (result < 0) fail(what);
  return result;
}

// Reads the present flags first, because F_SETFL replaces the whole set.
void set_nonblocking(int fd) { checked(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK), "fcntl"); }

// Nagle's algorithm could hold a small frame back until earlier data is acknowledged, and that
// wait would count as round-trip time.
void set_nodelay(int fd) {
  const int on = 1;
  checked(::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on), "setsockopt");
}

// A connected pair on 127.0.0.1: {client, server}.
std::array<int, 2> loopback_pair() {
  const int listener = checked(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port is still 0 here, so the kernel picks a free one; getsockname() then writes it into
  // address for the connect() below.
  checked(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), "bind");
  checked(::listen(listener, 1), "listen");
  checked(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), "getsockname");
  const int client = checked(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket");
  // Completes through the listen backlog before accept4() runs, so one thread can do both.
  checked(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), "connect");
  const int server = checked(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), "accept");
  ::close(listener);
  set_nodelay(client);
  set_nodelay(server);
  return {client, server};
}

// A pty with its slave in raw mode: {slave, master}.
std::array<int, 2> pty_pair() {
  int master = -1;
  int slave = -1;
  checked(::openpty(&master, &slave, nullptr, nullptr, nullptr), "openpty");
  // Without raw mode the terminal layer could echo bytes, hold them for a newline or expand the
  // frame's 0x0A.
  termios settings{};
  checked(::tcgetattr(slave, &settings), "tcgetattr");
  ::cfmakeraw(&settings);
  checked(::tcsetattr(slave, TCSANOW, &settings), "tcsetattr");
  return {slave, master};
}

}  // namespace

BarePeer::BarePeer(Kind kind) {
  const std::array<int, 2> ends = kind == Kind::Tcp ? loopback_pair() : pty_pair();
  client_ = ends[0];
  server_ = ends[1];
  set_nonblocking(client_);
  set_nonblocking(server_);
  wake_ = checked(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd");
  thread_ = std::thread([this] { serve(); });
}

BarePeer::~BarePeer() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t woken = ::write(wake_, &one, sizeof one);
  thread_.join();
  ::close(client_);
  ::close(server_);
  ::close(wake_);
}

void BarePeer::serve() {
  std::array<std::uint8_t, 64> buffer{};
  std::size_t pending = 0;
  for (;;) {
    std::array<pollfd, 2> fds{{{server_, POLLIN, 0}, {wake_, POLLIN, 0}}};
    // After EINTR both revents are still 0, so the loop simply polls again.
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    const ssize_t got = ::read(server_, buffer.data(), buffer.size());
    if (got <= 0) {
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      return;
    }
    // Only bytes are counted, not their values: reads of 3 and then 7 bytes give no reply, then
    // two, and leave 0 pending.
    for (pending += static_cast<std::size_t>(got); pending >= kBareFrame.size(); pending -= kBareFrame.size()) {
      if (::write(server_, kBareReply.data(), kBareReply.size()) != static_cast<ssize_t>(kBareReply.size())) return;
    }
  }
}

bool BarePeer::round_trip() {
  if (::write(client_, kBareFrame.data(), kBareFrame.size()) != static_cast<ssize_t>(kBareFrame.size())) return false;
  std::array<std::uint8_t, kBareReply.size()> reply{};
  std::size_t have = 0;
  while (have < reply.size()) {
    pollfd entry{client_, POLLIN, 0};
    if (::poll(&entry, 1, 1000) <= 0) return false;
    const ssize_t got = ::read(client_, reply.data() + have, reply.size() - have);
    if (got > 0) {
      have += static_cast<std::size_t>(got);
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      return false;
    }
  }
  return reply == kBareReply;
}

}  // namespace quennet::bench
