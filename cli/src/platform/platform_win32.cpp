// The command line's operating system calls on Windows (Win32 and Winsock); see platform.h.
//
// Windows has neither socketpair nor pseudo-terminals. The relay's stream pair is a TCP
// connection on 127.0.0.1 whose two ends are checked to be each other's, and a traced serial
// link is relayed through such a pair as well, with the serial port as the pump's far end. A
// synchronous serial port has nothing select() can wait on, so a thread of the pump reads it.
#include "platform/platform.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

// windows.h defines `near` and `far` as empty macros: the relay's ends are near_end and
// far_end here.
namespace quennet::cli::platform {
namespace {

constexpr WORD kWinsockVersion = MAKEWORD(2, 2);
constexpr std::size_t kBufferSize = 4096;
// A write to the library's side waits for room at most as long as a reader link would.
constexpr DWORD kWriteWaitMs = 2000;
// How long one read of the relay's serial port waits for a first byte before the reading
// thread looks whether the relay has ended. A synchronous port does one transfer at a time,
// so this is also the longest a command frame waits for the port behind a read under way.
constexpr DWORD kSerialReadWaitMs = 20;
// Connections that another local program may queue on the pair's listener before ours: each
// is accepted, found to be a stranger's and closed. Past this many the pair is not made.
constexpr int kAcceptAttempts = 8;
constexpr int kListenBacklog = 8;
constexpr long kAcceptWaitSeconds = 2;

SOCKET as_socket(QuennetHandle handle) { return static_cast<SOCKET>(handle); }
HANDLE as_handle(QuennetHandle handle) { return reinterpret_cast<HANDLE>(handle); }

void release_winsock() { ::WSACleanup(); }

// A socket closed when it goes out of scope, unless released.
class OwnedSocket {
 public:
  explicit OwnedSocket(SOCKET sock) : sock_(sock) {}
  ~OwnedSocket() {
    if (valid()) ::closesocket(sock_);
  }
  OwnedSocket(const OwnedSocket&) = delete;
  OwnedSocket& operator=(const OwnedSocket&) = delete;
  bool valid() const { return sock_ != INVALID_SOCKET; }
  SOCKET get() const { return sock_; }
  SOCKET release() { return std::exchange(sock_, INVALID_SOCKET); }

 private:
  SOCKET sock_;
};

SOCKET new_tcp_socket() { return ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP); }

bool local_address(SOCKET sock, sockaddr_in& address) {
  int size = sizeof address;
  return ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &size) == 0 && size == sizeof address;
}

bool same_endpoint(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_family == b.sin_family && a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Accepts on `listener` until the connection that comes from `own` arrives: any other local
// program that connected to the listener in the meantime is closed, never relayed to.
SOCKET accept_own(SOCKET listener, const sockaddr_in& own) {
  for (int attempt = 0; attempt < kAcceptAttempts; ++attempt) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    timeval wait{kAcceptWaitSeconds, 0};
    if (::select(0, &readable, nullptr, nullptr, &wait) != 1) return INVALID_SOCKET;
    sockaddr_in peer{};
    int size = sizeof peer;
    const SOCKET accepted = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &size);
    if (accepted == INVALID_SOCKET) return INVALID_SOCKET;
    if (size == sizeof peer && same_endpoint(peer, own)) return accepted;
    ::closesocket(accepted);
  }
  return INVALID_SOCKET;
}

// Small writes go out at once: a relay passes on replies piece by piece as they come.
bool set_no_delay(SOCKET sock) {
  const BOOL on = TRUE;
  return ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

bool send_all(SOCKET sock, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const int sent =
        ::send(sock, reinterpret_cast<const char*>(bytes.data() + done), static_cast<int>(bytes.size() - done), 0);
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

// Data when bytes came; otherwise the side is closed or failed.
bool receive_some(SOCKET sock, std::vector<std::uint8_t>& buffer, std::size_t& got) {
  const int count = ::recv(sock, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
  if (count <= 0) return false;
  got = static_cast<std::size_t>(count);
  return true;
}

// Writes everything within the write time-outs the library gave the port when it opened it.
bool write_port(HANDLE port, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    if (!::WriteFile(port, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr) ||
        wrote == 0)
      return false;
    done += wrote;
  }
  return true;
}

// Reads of the port return what has arrived at once, or wait at most kSerialReadWaitMs for a
// first byte. Only the relay reads the port while it runs, and the port is closed after it.
bool set_relay_read_timeouts(HANDLE port) {
  COMMTIMEOUTS timeouts{};
  if (!::GetCommTimeouts(port, &timeouts)) return false;
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = kSerialReadWaitMs;
  return ::SetCommTimeouts(port, &timeouts) != 0;
}

// A reader's TCP socket as the far end, or none: one thread waits on both sockets.
void pump_sockets(SOCKET near_end, SOCKET far_end, const PumpHandlers& handlers) {
  std::vector<std::uint8_t> buffer(kBufferSize);
  while (true) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(near_end, &readable);
    if (far_end != INVALID_SOCKET) FD_SET(far_end, &readable);
    if (::select(0, &readable, nullptr, nullptr, nullptr) == SOCKET_ERROR) break;
    if (FD_ISSET(near_end, &readable)) {
      std::size_t got = 0;
      if (!receive_some(near_end, buffer, got)) break;
      const std::span<const std::uint8_t> sent(buffer.data(), got);
      const std::vector<std::uint8_t> answer = handlers.on_near(sent);
      if (far_end != INVALID_SOCKET && !send_all(far_end, sent)) {
        handlers.on_far_closed();
        break;
      }
      if (!answer.empty() && !send_all(near_end, answer)) break;
    }
    if (far_end != INVALID_SOCKET && FD_ISSET(far_end, &readable)) {
      std::size_t got = 0;
      if (!receive_some(far_end, buffer, got)) {
        handlers.on_far_closed();
        break;
      }
      const std::span<const std::uint8_t> received(buffer.data(), got);
      handlers.on_far(received);
      if (!send_all(near_end, received)) break;
    }
  }
}

// A serial port as the far end: this thread takes what the library sends and writes it to the
// port; a second thread reads the port and passes the reader's bytes on. The handlers run one
// at a time, as the trace expects. When the port fails, the library's side is shut for
// sending, so the library sees the link end at once; the relay then ends when the library
// closes its side, as it does on every path.
void pump_serial(SOCKET near_end, HANDLE port, const PumpHandlers& handlers) {
  if (!set_relay_read_timeouts(port)) {
    handlers.on_far_closed();
    return;
  }
  std::mutex turn;
  bool far_failed = false;  // under `turn`
  std::atomic<bool> ending{false};
  const auto far_gone = [&] {
    if (far_failed) return;
    far_failed = true;
    handlers.on_far_closed();
    ::shutdown(near_end, SD_SEND);
  };

  std::thread reader([&] {
    std::vector<std::uint8_t> buffer(kBufferSize);
    while (!ending.load()) {
      DWORD got = 0;
      const auto began = std::chrono::steady_clock::now();
      const BOOL read = ::ReadFile(port, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr);
      if (read && got == 0) {
        // Nothing came. A port may say so at once rather than after the time-out (a driver
        // that does not keep it, a device going away): never look more often than that.
        std::this_thread::sleep_until(began + std::chrono::milliseconds(kSerialReadWaitMs));
        continue;
      }
      const std::lock_guard lock(turn);
      if (!read) {
        if (!ending.load()) far_gone();
        return;
      }
      const std::span<const std::uint8_t> received(buffer.data(), got);
      handlers.on_far(received);
      if (!send_all(near_end, received)) return;
    }
  });

  std::vector<std::uint8_t> buffer(kBufferSize);
  std::size_t got = 0;
  while (receive_some(near_end, buffer, got)) {
    const std::span<const std::uint8_t> sent(buffer.data(), got);
    std::vector<std::uint8_t> answer;
    {
      const std::lock_guard lock(turn);
      if (far_failed) continue;
      answer = handlers.on_near(sent);
    }
    if (!write_port(port, sent)) {
      const std::lock_guard lock(turn);
      far_gone();
      continue;
    }
    if (!answer.empty() && !send_all(near_end, answer)) break;
  }
  ending.store(true);
  reader.join();
}

}  // namespace

// The program's own Winsock reference, for the relay's sockets. When Winsock does not start,
// a relay cannot be made and the library reports its own start failing; nothing more to say.
void prepare_process() {
  WSADATA data{};
  if (::WSAStartup(kWinsockVersion, &data) == 0) std::atexit(release_winsock);
}

// GetConsoleMode succeeds on a console only; _isatty would also say yes for NUL, a character
// device, and the progress line would go nowhere useful.
bool stdout_is_terminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int terminal_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

struct ResizeWatch::State {};
ResizeWatch::ResizeWatch(std::function<void()>) : state_(nullptr) {}
ResizeWatch::~ResizeWatch() = default;

// Sockets and serial ports are kernel handles, not C runtime descriptors, and a process's
// handle table has no small limit to lift. _setmaxstdio raises the C runtime's limit of open
// FILE streams, which the program never comes near (the inventory and the standard streams).
void raise_descriptor_limit() {}

bool make_stream_pair(StreamPair& pair) {
  OwnedSocket listener(new_tcp_socket());
  if (!listener.valid()) return false;
  // No other program may bind the same port and take our connection.
  const BOOL exclusive = TRUE;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::setsockopt(listener.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                   sizeof exclusive) != 0 ||
      ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), kListenBacklog) != 0 || !local_address(listener.get(), address))
    return false;

  // On loopback the connection completes in the listener's queue, before it is accepted.
  OwnedSocket library_end(new_tcp_socket());
  sockaddr_in own{};
  if (!library_end.valid() ||
      ::connect(library_end.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      !local_address(library_end.get(), own))
    return false;
  OwnedSocket relay_end(accept_own(listener.get(), own));
  if (!relay_end.valid()) return false;

  const DWORD write_wait = kWriteWaitMs;
  if (!set_no_delay(library_end.get()) || !set_no_delay(relay_end.get()) ||
      ::setsockopt(relay_end.get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&write_wait),
                   sizeof write_wait) != 0)
    return false;
  // The library end's own reference, which closing its TCP link gives back.
  WSADATA data{};
  if (::WSAStartup(kWinsockVersion, &data) != 0) return false;
  pair.library_end = static_cast<QuennetHandle>(library_end.release());
  pair.relay_end = static_cast<QuennetHandle>(relay_end.release());
  return true;
}

bool has_pty() { return false; }

// Never called where has_pty() is false; there is nothing to make.
bool make_pty(PtyPair&) { return false; }
void close_spare(PtyPair& pty) { pty.spare_end = 0; }

void close_relay_end(QuennetHandle end) {
  if (end != 0) ::closesocket(as_socket(end));
}

void pump(QuennetHandle near_end, const quennet::link& far_link, const PumpHandlers& handlers) {
  if (far_link.is_serial()) {
    pump_serial(as_socket(near_end), as_handle(far_link.serial_handle()), handlers);
  } else {
    pump_sockets(as_socket(near_end), far_link.is_open() ? as_socket(far_link.socket_handle()) : INVALID_SOCKET,
                 handlers);
  }
  ::closesocket(as_socket(near_end));
}

DeviceState device_state(const std::string&) { return DeviceState::Unknown; }

std::string user_ports_folder() { return {}; }

}  // namespace quennet::cli::platform
