/*
 * Relays between a client and a simulator on a thread of its own until a chosen misbehaviour is
 * due. The constructor opens the stop pipe and the listener or pty, then starts `run`, which hands
 * each TCP client in turn, or the one pty master, to `serve`. That either turns to `babble` or
 * opens its own connection to the simulator; requests pass as they come, while replies are
 * gathered and passed on whole so that they can be counted. The destructor's byte in the stop pipe
 * wakes whichever poll is waiting.
 */
#include "line_peer.h"

#include "posix_far_end.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace quennet::states {
namespace {

// Reads `errno`, so it must follow the failed call directly.
void check(bool ok, const char* what) {
  if (!ok) throw std::system_error(errno, std::generic_category(), what);
}

// No 0x0B among them: no reply can start in them.
constexpr std::uint8_t kNoise[] = {0x55, 0xAA, 0x00, 0xFF, 0x13, 0x7E, 0x0D, 0x42, 0x99, 0x01,
                                   0x02, 0x03, 0xFE, 0xEE, 0x20, 0x30, 0x40, 0x50, 0x11, 0x0A};

int connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  check(fd >= 0, "socket");
  sockaddr_in address = testing_support::loopback_address(port);
  check(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "connect");
  return fd;
}

// A write may take only part of the bytes, so the loop goes on from there; a signal means another
// try, and any other failure gives false.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

LinePeer::LinePeer(Side side, Act act, unsigned replies, std::uint16_t sim_port)
    : side_(side), act_(act), replies_(replies), sim_port_(sim_port) {
  check(::pipe2(stop_, O_CLOEXEC) == 0, "pipe2");
  if (side == Side::Tcp) {
    listener_ = testing_support::listen_loopback(8, port_);
  } else {
    testing_support::RawPty pty = testing_support::open_raw_pty();
    master_ = pty.master;
    slave_ = pty.slave;
    device_ = std::move(pty.device);
  }
  // Last, because `run` uses the descriptors set up above.
  thread_ = std::thread([this] { run(); });
}

LinePeer::~LinePeer() {
  const char stop = 1;
  // The byte is never read, so later polls see it too. The join comes before the closing, as the
  // thread still uses these descriptors; ones it closed itself are -1.
  [[maybe_unused]] const auto wrote = ::write(stop_[1], &stop, 1);
  if (thread_.joinable()) thread_.join();
  for (int fd : {listener_, master_, slave_, stop_[0], stop_[1]})
    if (fd >= 0) ::close(fd);
}

void LinePeer::run() {
  if (side_ == Side::Pty) {
    serve(master_);
    return;
  }
  for (;;) {
    pollfd entries[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0 && errno != EINTR) return;
    if (entries[1].revents != 0) return;
    if ((entries[0].revents & POLLIN) == 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const bool go_on = serve(client);
    ::close(client);
    if (!go_on) return;
  }
}

// Writes without blocking, so a full line cannot hold the thread away from the stop pipe. Requests
// are read and dropped.
bool LinePeer::babble(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::vector<std::uint8_t> noise;
  for (int i = 0; i < 200; ++i) noise.insert(noise.end(), std::begin(kNoise), std::end(kNoise));
  for (;;) {
    pollfd entries[2] = {{fd, POLLIN | POLLOUT, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0 && errno != EINTR) return false;
    if (entries[1].revents != 0) return false;
    std::uint8_t drop[4096];
    if ((entries[0].revents & POLLIN) != 0 && ::read(fd, drop, sizeof drop) <= 0) return true;
    if ((entries[0].revents & POLLOUT) != 0) {
      // MSG_NOSIGNAL avoids SIGPIPE when the client has left; a pty master is no socket, so
      // ENOTSOCK leads to a plain `write`.
      const ssize_t wrote = ::send(fd, noise.data(), noise.size(), MSG_NOSIGNAL);
      if (wrote < 0 && errno == ENOTSOCK) {
        if (::write(fd, noise.data(), noise.size()) < 0 && errno != EAGAIN) return true;
      } else if (wrote < 0 && errno != EAGAIN) {
        return true;  // the client left; the next may come
      }
    }
    if ((entries[0].revents & (POLLERR | POLLHUP)) != 0 && side_ == Side::Tcp) return true;
  }
}

bool LinePeer::serve(int fd) {
  if (act_ == Act::Babble) return babble(fd);
  const int sim = connect_loopback(sim_port_);
  std::vector<std::uint8_t> replies;
  unsigned passed = 0;
  // Marks what it closed as -1, or the destructor would close those numbers again.
  auto go_away = [&] {
    ::close(sim);
    if (side_ == Side::Pty) {
      ::close(master_);
      ::close(slave_);
      master_ = slave_ = -1;
    } else {
      ::close(listener_);
      listener_ = -1;
    }
  };
  for (;;) {
    pollfd entries[3] = {{fd, POLLIN, 0}, {sim, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(entries, 3, -1) < 0 && errno != EINTR) break;
    if (entries[2].revents != 0) break;
    std::uint8_t buffer[4096];
    if (entries[0].revents != 0) {
      // Tested before the read, so the request that finds the quota used stays unread; with
      // `replies_` at 0 that is the first.
      if (act_ == Act::GoneAfterReplies && passed == replies_) {
        go_away();
        return false;
      }
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(sim);
        return true;  // a TCP client left
      }
      if (!write_all(sim, buffer, static_cast<std::size_t>(got))) break;
    }
    if (entries[1].revents != 0) {
      const ssize_t got = ::read(sim, buffer, sizeof buffer);
      if (got <= 0) break;
      replies.insert(replies.end(), buffer, buffer + got);
      // Whole replies only: header, address, length (counting what follows it).
      while (replies.size() >= 3 && replies.size() >= replies[2] + 3u) {
        // A length of 4 makes a reply of 7 bytes; a read may end inside one, so the rest waits in
        // `replies`. Half of 7 is 3: the client gets header, address and length, then nothing.
        const std::size_t size = replies[2] + 3u;
        if (passed == replies_ && act_ == Act::GoneMidReply) {
          write_all(fd, replies.data(), size / 2);
          go_away();
          return false;
        }
        if (!write_all(fd, replies.data(), size)) break;
        replies.erase(replies.begin(), replies.begin() + static_cast<std::ptrdiff_t>(size));
        ++passed;
      }
    }
  }
  ::close(sim);
  return false;
}

}  // namespace quennet::states
