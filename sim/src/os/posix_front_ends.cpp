// The simulator's POSIX front ends: the TCP listener and its per-client threads, and the pty
// thread, answering from the portable ReaderCore. Every thread blocks only in poll() on its
// descriptor plus the shared wake-up eventfd, so stop() reaches all of them.
#include <quennet/sim/frame_codec.h>
#include <quennet/sim/simulator.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "client_threads.h"
#include "core/reader_core.h"
#include "posix_line_speed.h"
#include "posix_sockets.h"

namespace quennet::sim {

namespace {

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void set_flags(int fd, int add) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | add) < 0) throw_errno("fcntl");
}

}  // namespace

struct Simulator::Impl {
  using Clock = std::chrono::steady_clock;

  ReaderCore core;

  // Held by start_*/stop() so a stop never races a start.
  std::mutex life_mutex;
  int wake_fd = -1;
  int listen_fd = -1;
  std::thread listener;
  // Touched by the listener thread while it runs, and by stop() once it has joined it.
  ClientThreads<int> clients{[](int fd) { ::shutdown(fd, SHUT_RDWR); }, close_fd};
  int pty_master = -1;
  int pty_slave = -1;
  std::thread pty_thread;
  std::string link_path;
  // The only speed the pty answers at; 0: any.
  std::atomic<std::uint32_t> line_speed{0};

  Impl() {
    wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) throw_errno("eventfd");
  }

  ~Impl() { close_fd(wake_fd); }

  bool stopping() const {
    pollfd wake{wake_fd, POLLIN, 0};
    return ::poll(&wake, 1, 0) > 0;
  }

  // Waits `duration` unless stop() comes first; false when it did.
  bool pause(std::chrono::milliseconds duration) const {
    if (duration.count() <= 0) return !stopping();
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return !stopping();
      pollfd wake{wake_fd, POLLIN, 0};
      const int ready = ::poll(&wake, 1, static_cast<int>(left.count()));
      if (ready > 0) return false;
    }
  }

  // Writes every byte unless stop() comes first or the wire fails. A socket whose client takes
  // none of them for the idle time fails too: a client that never reads holds no thread for good.
  bool write_all(int fd, bool socket, std::span<const std::uint8_t> bytes) const {
    const auto idle_close = core.idle_close();
    const int stall_limit = socket && idle_close.count() > 0 ? static_cast<int>(idle_close.count()) : -1;
    while (!bytes.empty()) {
      const ssize_t sent =
          socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) : ::write(fd, bytes.data(), bytes.size());
      if (sent > 0) {
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && errno != EAGAIN) return false;
      std::array<pollfd, 2> fds{{{fd, POLLOUT, 0}, {wake_fd, POLLIN, 0}}};
      const int ready = ::poll(fds.data(), fds.size(), stall_limit);
      if (ready == 0 || (ready < 0 && errno != EINTR)) return false;
      if (fds[1].revents != 0) return false;
    }
    return true;
  }

  // Answers one frame. False when the link must end: a close fault on a socket, a failed
  // write, or stop().
  bool answer(int fd, bool socket, const ParsedFrame& frame) {
    const std::uint32_t speed = line_speed;
    const bool understood = socket || speed == 0 || line_speed_is(pty_slave, speed);
    // A pty has no connection to drop: the rest of a closing reply is simply never sent.
    return core.carry_out(
        core.respond(frame, understood), socket, [this](std::chrono::milliseconds duration) { return pause(duration); },
        [&](std::span<const std::uint8_t> bytes) { return write_all(fd, socket, bytes); });
  }

  // Serves one link until the peer leaves, a close fault, an error, stop(), or for a TCP client
  // (`presence` set) the idle time or a newcomer taking its place. A read takes at most a
  // buffer's worth, and the next read waits until its frames are answered, so a client that
  // sends and never reads is held back by the kernel's buffers.
  void serve(int fd, ClientPresence* presence) {
    const bool socket = presence != nullptr;
    const auto idle_close = core.idle_close();
    FrameParser parser(kCommandHeader);
    std::array<std::uint8_t, 512> buffer{};
    auto idle_since = Clock::now();
    auto last_input = idle_since;
    if (socket) presence->idle_from(idle_since);
    for (;;) {
      std::optional<Clock::time_point> deadline;
      if (parser.pending() > 0) deadline = last_input + kPartialFrameIdle;
      const bool idle_closes = socket && idle_close.count() > 0;
      if (idle_closes && (!deadline || idle_since + idle_close < *deadline)) deadline = idle_since + idle_close;
      int timeout = -1;
      if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left, 0));
      }
      std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}}};
      const int ready = ::poll(fds.data(), fds.size(), timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0 || (socket && presence->evicted())) return;
      const auto now = Clock::now();
      if (idle_closes && now >= idle_since + idle_close) return;
      if (parser.pending() > 0 && now >= last_input + kPartialFrameIdle) parser.reset();
      if (fds[0].revents == 0) continue;
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got == 0) return;
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return;
      }
      last_input = now;
      const std::vector<ParsedFrame> frames = parser.feed(std::span(buffer).first(static_cast<std::size_t>(got)));
      if (frames.empty()) continue;
      if (socket) presence->busy();
      for (const ParsedFrame& frame : frames) {
        if (!answer(fd, socket, frame)) return;
      }
      idle_since = Clock::now();
      if (socket) presence->idle_from(idle_since);
    }
  }

  void serve_client(int fd, ClientPresence& presence) {
    serve(fd, &presence);
    shut_client_socket(fd);
  }

  void accept_loop() {
    for (;;) {
      std::array<pollfd, 2> fds{{{listen_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}}};
      if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
      if (fds[1].revents != 0) return;
      if (fds[0].revents == 0) continue;
      const int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client < 0) continue;
      tune_client_socket(client);
      if (!clients.admit(core, client, [this](int fd, ClientPresence& presence) { serve_client(fd, presence); }))
        ::close(client);
    }
  }
};

Simulator::Simulator() : impl_(std::make_unique<Impl>()) {}

Simulator::~Simulator() { stop(); }

std::uint16_t Simulator::start_tcp(std::uint16_t port) {
  std::lock_guard life(impl_->life_mutex);
  if (impl_->listen_fd >= 0) throw std::logic_error("TCP front end already running");
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw_errno("socket");
  try {
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0) throw_errno("setsockopt");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) throw_errno("bind");
    if (::listen(fd, SOMAXCONN) < 0) throw_errno("listen");
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) < 0) throw_errno("getsockname");
    impl_->listen_fd = fd;
    impl_->listener = std::thread([impl = impl_.get()] { impl->accept_loop(); });
    return ntohs(address.sin_port);
  } catch (...) {
    close_fd(fd);
    impl_->listen_fd = -1;
    throw;
  }
}

std::string Simulator::start_pty(const std::string& link_path) {
  std::lock_guard life(impl_->life_mutex);
  Impl& impl = *impl_;
  if (impl.pty_master >= 0) throw std::logic_error("pty front end already running");
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) < 0) throw_errno("openpty");
  try {
    set_flags(master, O_NONBLOCK);
    if (::fcntl(master, F_SETFD, FD_CLOEXEC) < 0 || ::fcntl(slave, F_SETFD, FD_CLOEXEC) < 0) throw_errno("fcntl");
    std::array<char, 128> name{};
    if (const int error = ::ttyname_r(slave, name.data(), name.size()); error != 0) {
      errno = error;
      throw_errno("ttyname_r");
    }
    const std::string slave_path(name.data());
    if (!link_path.empty()) {
      struct stat info {};
      if (::lstat(link_path.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode)) {
          errno = EEXIST;
          throw_errno("pty link path is taken");
        }
        ::unlink(link_path.c_str());
      }
      if (::symlink(slave_path.c_str(), link_path.c_str()) < 0) throw_errno("symlink");
      impl.link_path = link_path;
    }
    impl.pty_master = master;
    impl.pty_slave = slave;
    impl.pty_thread = std::thread([&impl] { impl.serve(impl.pty_master, nullptr); });
    return slave_path;
  } catch (...) {
    if (!impl.link_path.empty()) ::unlink(impl.link_path.c_str());
    impl.link_path.clear();
    impl.pty_master = -1;
    impl.pty_slave = -1;
    close_fd(master);
    close_fd(slave);
    throw;
  }
}

void Simulator::stop() {
  Impl& impl = *impl_;
  std::lock_guard life(impl.life_mutex);
  const std::uint64_t one = 1;
  // Fails only on counter overflow, which one increment per stop(), drained below, never reaches.
  [[maybe_unused]] const ssize_t woken = ::write(impl.wake_fd, &one, sizeof one);
  if (impl.listener.joinable()) impl.listener.join();
  impl.clients.join_all();
  if (impl.pty_thread.joinable()) impl.pty_thread.join();
  close_fd(impl.listen_fd);
  close_fd(impl.pty_master);
  close_fd(impl.pty_slave);
  if (!impl.link_path.empty()) {
    ::unlink(impl.link_path.c_str());
    impl.link_path.clear();
  }
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t drained = ::read(impl.wake_fd, &count, sizeof count);
}

void Simulator::set_line_speed(std::optional<std::uint32_t> baud) {
  if (baud == 0U) throw std::invalid_argument("a line speed of 0 baud");
  impl_->line_speed = baud.value_or(0);
}

ReaderCore& Simulator::core() { return impl_->core; }
const ReaderCore& Simulator::core() const { return impl_->core; }

}  // namespace quennet::sim
