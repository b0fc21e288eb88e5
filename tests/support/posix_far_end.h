// The far end of a link for peers that tests write themselves (Linux): a listener on
// 127.0.0.1 at a port the kernel picks, or a pseudo-terminal in raw mode.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

namespace quennet::testing_support {

inline void check_call(bool ok, const char* what) {
  if (!ok) throw std::system_error(errno, std::generic_category(), what);
}

inline sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A listening socket on 127.0.0.1; `port` gets the port it is bound to.
inline int listen_loopback(int backlog, std::uint16_t& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  check_call(listener >= 0, "socket");
  sockaddr_in address = loopback_address(0);
  socklen_t size = sizeof address;
  check_call(::bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0, "bind");
  check_call(::listen(listener, backlog) == 0, "listen");
  check_call(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0, "getsockname");
  port = ntohs(address.sin_port);
  return listener;
}

struct RawPty {
  int master = -1;
  int slave = -1;
  std::string device;  // the slave's path, for the library to open
};

// Raw from the start, so that nothing is echoed before the client sets the line up. The caller
// keeps the slave open until it goes away, so that the client closing it never hangs the
// master up.
inline RawPty open_raw_pty() {
  RawPty pty;
  check_call(::openpty(&pty.master, &pty.slave, nullptr, nullptr, nullptr) == 0, "openpty");
  ::fcntl(pty.master, F_SETFD, FD_CLOEXEC);
  ::fcntl(pty.slave, F_SETFD, FD_CLOEXEC);
  termios raw{};
  ::tcgetattr(pty.slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(pty.slave, TCSANOW, &raw);
  char name[256];
  check_call(::ttyname_r(pty.slave, name, sizeof name) == 0, "ttyname_r");
  pty.device = name;
  return pty;
}

}  // namespace quennet::testing_support
