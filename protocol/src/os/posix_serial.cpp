// Serial devices on POSIX: exclusive open, raw 8N1 line settings, reads and writes with
// deadlines. The device stays in non-blocking mode; every wait is a poll() with a deadline, so
// the time-outs are those each read and write is given, and there are no driver queues or
// time-outs to set at opening.
#include "posix_descriptor.h"
#include "posix_serial_rate.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace quennet::os {

using posix::poll_one;

SerialOpen serial_open(const char* path, Handle* handle) {
  const int fd = posix::lift_descriptor(::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd < 0) return errno == EBUSY ? SerialOpen::Busy : SerialOpen::Missing;
  // flock() refuses a second open description even within this process; TIOCEXCL makes the
  // kernel refuse further opens of the device by anyone without privileges.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return SerialOpen::Busy;
  }
  ::ioctl(fd, TIOCEXCL);
  *handle = fd;
  return SerialOpen::Opened;
}

void serial_set_queues(Handle, std::size_t, std::size_t) {}

bool serial_set_timeouts(Handle, const SerialTimeouts&) { return true; }

SerialSetup serial_configure(Handle handle, int baud) {
  const int fd = static_cast<int>(handle);
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return SerialSetup::ReadFailed;
  if (baud <= 0) return SerialSetup::WriteFailed;

  // Frames carry every byte value, 0x0A, 0x0D, 0x11 and 0x13 included: nothing may be
  // translated, swallowed or echoed. Hardware flow control (CRTSCTS) stays as it was.
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                             ICRNL | IXON | IXOFF | IXANY | INPCK | IUCLC);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;

  const speed_t standard = posix::standard_speed(baud);
  if (standard != 0) {
    if (::cfsetispeed(&settings, standard) != 0 || ::cfsetospeed(&settings, standard) != 0)
      return SerialSetup::WriteFailed;
  }
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) return SerialSetup::WriteFailed;
  if (standard == 0 && !posix::set_custom_speed(fd, baud)) return SerialSetup::WriteFailed;
  return SerialSetup::Done;
}

void serial_discard_input(Handle handle) { ::tcflush(static_cast<int>(handle), TCIFLUSH); }

std::size_t serial_input_waiting(Handle handle) {
  int waiting = 0;
  if (::ioctl(static_cast<int>(handle), FIONREAD, &waiting) != 0 || waiting < 0) return 0;
  return static_cast<std::size_t>(waiting);
}

Transfer serial_write(Handle handle, const std::uint8_t* data, std::size_t size, milliseconds total) {
  const int fd = static_cast<int>(handle);
  const auto deadline = Clock::now() + total;
  Transfer done;
  while (done.count < size) {
    const ssize_t wrote = ::write(fd, data + done.count, size - done.count);
    if (wrote > 0) {
      done.count += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && errno != EAGAIN) {
      done.failed = true;
      return done;
    }
    const int events = poll_one(fd, POLLOUT, deadline);
    if (events == 0) return done;
    if (events < 0 || (events & (POLLERR | POLLNVAL))) {
      done.failed = true;
      return done;
    }
  }
  return done;
}

Transfer serial_read(Handle handle, std::uint8_t* data, std::size_t size, milliseconds total,
                     milliseconds interval) {
  const int fd = static_cast<int>(handle);
  const auto deadline = Clock::now() + total;
  Transfer done;
  while (done.count < size) {
    const ssize_t got = ::read(fd, data + done.count, size - done.count);
    if (got > 0) {
      done.count += static_cast<std::size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // 0 is end of file: the other end hung up.
    if (got == 0 || errno != EAGAIN) {
      done.failed = true;
      return done;
    }
    // Once a byte is in, a gap longer than `interval` ends the read as well.
    const auto until = done.count == 0 ? deadline : std::min(deadline, Clock::now() + interval);
    const int events = poll_one(fd, POLLIN, until);
    if (events == 0) return done;
    if (events < 0 || (events & POLLNVAL)) {
      done.failed = true;
      return done;
    }
  }
  return done;
}

bool serial_close(Handle handle) {
  const int fd = static_cast<int>(handle);
  // Exclusive mode belongs to the device, not to this descriptor: left set, it would keep
  // locking out the next open while anyone else (a pty's master side, say) holds the device.
  ::ioctl(fd, TIOCNXCL);
  return ::close(fd) == 0;
}

}  // namespace quennet::os
