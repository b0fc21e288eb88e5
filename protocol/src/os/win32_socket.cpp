// TCP sockets on Windows, through Winsock.
//
// Every connect takes one reference on the socket layer and every close gives one back; the
// version asked for and required is 1.1.
#include "os.h"
#include "socket_address.h"

#include <algorithm>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace quennet::os {
namespace {

// Carries IPv4 TCP over Winsock, with select() for the timed waits on connecting and receiving.
// socket_layer_start() has to succeed before tcp_socket(), and is paired with
// socket_layer_release(). On a non-blocking socket, tcp_start_connect() reports InProgress and
// tcp_wait_connected() gives the outcome.
constexpr WORD kWinsockVersion = MAKEWORD(1, 1);

SOCKET as_socket(Handle sock) { return static_cast<SOCKET>(sock); }

// Milliseconds left until `deadline` as a select() time-out, never negative.
timeval time_left(Clock::time_point deadline) {
  // A deadline already past gives zero, with which select() looks once and returns, so data that
  // has already arrived is still found.
  const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
  // Rounded up, so that a rest below one microsecond does not turn into a zero wait. 2500000
  // microseconds split into 2 s and 500000.
  const auto micros = std::chrono::ceil<std::chrono::microseconds>(left).count();
  timeval tv{};
  tv.tv_sec = static_cast<long>(micros / 1000000);
  tv.tv_usec = static_cast<long>(micros % 1000000);
  return tv;
}

// select() on one socket for reading until `deadline`: >0 ready, 0 timed out, <0 failed.
int wait_readable(SOCKET sock, Clock::time_point deadline) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(sock, &readable);
  timeval tv = time_left(deadline);
  // Winsock ignores the first argument. select() overwrites the set and holds no state between
  // calls, so the set is built anew for each wait.
  return ::select(0, &readable, nullptr, nullptr, &tv);
}

}  // namespace

bool socket_layer_start() {
  WSADATA data{};
  if (::WSAStartup(kWinsockVersion, &data) != 0) return false;
  // WSAStartup() can succeed with a lower version than the one asked for; it has then taken a
  // reference all the same, which must be given back before reporting failure.
  if (data.wVersion != kWinsockVersion) {
    ::WSACleanup();
    return false;
  }
  return true;
}

void socket_layer_release() { ::WSACleanup(); }

Handle tcp_socket() {
  const SOCKET sock = ::socket(AF_INET, SOCK_STREAM, 0);
  return sock == INVALID_SOCKET ? kNoDescriptor : static_cast<Handle>(sock);
}

bool tcp_set_io_timeouts(Handle sock, milliseconds timeout) {
  // Winsock takes these time-outs as a DWORD of milliseconds, not as a timeval; 0 means no limit.
  const DWORD ms = static_cast<DWORD>(timeout.count());
  const char* value = reinterpret_cast<const char*>(&ms);
  return ::setsockopt(as_socket(sock), SOL_SOCKET, SO_SNDTIMEO, value, sizeof ms) == 0 &&
         ::setsockopt(as_socket(sock), SOL_SOCKET, SO_RCVTIMEO, value, sizeof ms) == 0;
}

bool tcp_set_nonblocking(Handle sock, bool nonblocking) {
  u_long mode = nonblocking ? 1 : 0;
  return ::ioctlsocket(as_socket(sock), FIONBIO, &mode) == 0;
}

ConnectStart tcp_start_connect(Handle sock, std::uint32_t address_be, std::uint16_t port) {
  sockaddr_in peer;
  fill_ipv4_peer(peer, address_be, port);
  if (::connect(as_socket(sock), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
    return ConnectStart::Connected;
  return ::WSAGetLastError() == WSAEWOULDBLOCK ? ConnectStart::InProgress : ConnectStart::Failed;
}

bool tcp_wait_connected(Handle sock, milliseconds timeout) {
  // Winsock reports a refused connection in the exception set, a completed one in the write set.
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(as_socket(sock), &writable);
  FD_SET(as_socket(sock), &failed);
  timeval tv = time_left(Clock::now() + timeout);
  // A time-out (0) and a failed select() (negative) both count as not connected.
  if (::select(0, nullptr, &writable, &failed, &tv) <= 0) return false;
  return FD_ISSET(as_socket(sock), &writable) && !FD_ISSET(as_socket(sock), &failed);
}

long tcp_send(Handle sock, const std::uint8_t* data, std::size_t size) {
  return ::send(as_socket(sock), reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
}

void tcp_pause_discarding_input(Handle sock, milliseconds duration) {
  // Input that arrives during the pause collects in the socket's buffer and is dropped afterwards.
  pause(duration);
  char sink[256];
  u_long waiting = 0;
  while (::ioctlsocket(as_socket(sock), FIONREAD, &waiting) == 0 && waiting > 0) {
    // Asking for no more than is waiting keeps recv() from blocking on a blocking socket: 600
    // bytes go as 256, 256 and 88.
    const int size = static_cast<int>(std::min<u_long>(waiting, sizeof sink));
    if (::recv(as_socket(sock), sink, size, 0) <= 0) return;
  }
}

Receive tcp_receive_some(Handle sock, std::uint8_t* data, std::size_t size,
                         Clock::time_point deadline, std::size_t* received) {
  *received = 0;
  const int ready = wait_readable(as_socket(sock), deadline);
  if (ready < 0) return Receive::Failed;
  if (ready == 0) return Receive::TimedOut;
  // The end of the connection also makes a socket readable, so it shows up here as 0 bytes and not
  // as a time-out.
  const int got = ::recv(as_socket(sock), reinterpret_cast<char*>(data), static_cast<int>(size), 0);
  if (got == 0) return Receive::Closed;
  if (got < 0) return Receive::Failed;
  *received = static_cast<std::size_t>(got);
  return Receive::Data;
}

void tcp_close(Handle sock) { ::closesocket(as_socket(sock)); }

}  // namespace quennet::os
