// The command line's operating system calls on Linux; see platform.h.
#include "platform/platform.h"

#include "os/os.h"
#include "os/posix_port_names.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace quennet::cli::platform {
namespace {

constexpr int kWriteWaitMs = 2000;

int fd_of(QuennetHandle handle) { return static_cast<int>(handle); }

// Writes everything, waiting for room as long as a reader link would wait on its own.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A side that closed while full (the library's, once its command ended) reports a hang-up.
      pollfd room{fd, POLLOUT, 0};
      if (::poll(&room, 1, kWriteWaitMs) <= 0 || (room.revents & POLLOUT) == 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Data when bytes came, otherwise the side is closed or failed (a pty side reports EIO once
// the other side is closed).
bool read_some(int fd, std::vector<std::uint8_t>& buffer, std::size_t& got) {
  while (true) {
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count > 0) {
      got = static_cast<std::size_t>(count);
      return true;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      got = 0;
      return true;
    }
    return false;
  }
}

}  // namespace

void prepare_process() { ::signal(SIGPIPE, SIG_IGN); }

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

int terminal_columns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

struct ResizeWatch::State {
  sigset_t resize{};
  sigset_t before{};
  std::atomic<bool> done{false};
  std::thread watcher;
};

ResizeWatch::ResizeWatch(std::function<void()> on_resize) : state_(new State) {
  sigemptyset(&state_->resize);
  sigaddset(&state_->resize, SIGWINCH);
  ::pthread_sigmask(SIG_BLOCK, &state_->resize, &state_->before);
  state_->watcher = std::thread([state = state_, on_resize = std::move(on_resize)] {
    int taken = 0;
    while (::sigwait(&state->resize, &taken) == 0 && !state->done) on_resize();
  });
}

ResizeWatch::~ResizeWatch() {
  state_->done = true;
  ::pthread_kill(state_->watcher.native_handle(), SIGWINCH);
  state_->watcher.join();
  // A resize left pending meets SIGWINCH's default action, which does nothing.
  ::pthread_sigmask(SIG_SETMASK, &state_->before, nullptr);
  delete state_;
}

void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

bool make_stream_pair(StreamPair& pair) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  pair.library_end = fds[0];
  pair.relay_end = fds[1];
  return true;
}

bool has_pty() { return true; }

bool make_pty(PtyPair& pty) {
  int master = -1;
  int slave = -1;
  termios raw{};
  ::cfmakeraw(&raw);
  if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) return false;
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  const char* name = ::ptsname(master);
  if (name == nullptr) {
    ::close(master);
    ::close(slave);
    return false;
  }
  pty.path = name;
  pty.relay_end = master;
  pty.spare_end = slave;
  return true;
}

void close_spare(PtyPair& pty) {
  if (pty.spare_end > 0) ::close(fd_of(pty.spare_end));
  pty.spare_end = 0;
}

void close_relay_end(QuennetHandle end) {
  if (end > 0) ::close(fd_of(end));
}

// A socket and a serial port are both descriptors here: the kind makes no difference.
void pump(QuennetHandle near, const quennet::link& far, const PumpHandlers& handlers) {
  const int near_fd = fd_of(near);
  const int far_fd = !far.is_open() ? -1 : fd_of(far.is_serial() ? far.serial_handle() : far.socket_handle());
  // Never blocked on the near end: a reader that babbles fills it once the library stops
  // reading, and a write waiting there would outlast the library's close, and the program.
  ::fcntl(near_fd, F_SETFL, ::fcntl(near_fd, F_GETFL) | O_NONBLOCK);
  std::vector<std::uint8_t> buffer(4096);
  while (true) {
    pollfd wanted[2] = {{near_fd, POLLIN, 0}, {far_fd, POLLIN, 0}};
    if (::poll(wanted, far_fd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (wanted[0].revents != 0) {
      std::size_t got = 0;
      if (!read_some(near_fd, buffer, got)) break;
      const std::span<const std::uint8_t> sent(buffer.data(), got);
      const std::vector<std::uint8_t> answer = handlers.on_near(sent);
      if (far_fd >= 0 && !write_all(far_fd, sent)) {
        handlers.on_far_closed();
        break;
      }
      if (!answer.empty() && !write_all(near_fd, answer)) break;
    }
    if (far_fd >= 0 && wanted[1].revents != 0) {
      std::size_t got = 0;
      if (!read_some(far_fd, buffer, got) || (got == 0 && (wanted[1].revents & (POLLHUP | POLLERR)) != 0)) {
        handlers.on_far_closed();
        break;
      }
      const std::span<const std::uint8_t> received(buffer.data(), got);
      handlers.on_far(received);
      if (!write_all(near_fd, received)) break;
    }
  }
  ::close(near_fd);
}

DeviceState device_state(const std::string& path) {
  struct stat link_info {};
  if (::lstat(path.c_str(), &link_info) != 0) return DeviceState::Missing;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return S_ISLNK(link_info.st_mode) ? DeviceState::BrokenLink : DeviceState::Missing;
  if (!S_ISCHR(info.st_mode)) return DeviceState::NotDevice;
  if (::access(path.c_str(), R_OK | W_OK) != 0) return DeviceState::NoPermission;
  return DeviceState::Present;
}

std::string user_ports_folder() {
  char folder[os::kPortPathSize];
  return os::posix::user_ports_folder(folder, sizeof folder) ? std::string(folder) : std::string();
}

}  // namespace quennet::cli::platform
