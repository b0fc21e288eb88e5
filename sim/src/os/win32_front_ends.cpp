// The simulator's Windows front ends: the TCP listener on 127.0.0.1 and its per-client threads,
// and the serial side carried over a TCP connection to a relay that holds the serial device
// (Windows offers no pseudo-terminal to hold one in-process). Both answer from the portable
// ReaderCore exactly as the POSIX front ends do. Every thread blocks only in a wait on its
// socket's event plus the shared stop event, so stop() reaches all of them.
#include <quennet/sim/frame_codec.h>
#include <quennet/sim/simulator.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "client_threads.h"
#include "core/reader_core.h"

namespace quennet::sim {

namespace {

[[noreturn]] void throw_wsa(const char* what) {
  throw std::system_error(::WSAGetLastError(), std::system_category(), what);
}

[[noreturn]] void throw_last(const char* what) {
  throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

void close_socket(SOCKET& sock) {
  if (sock != INVALID_SOCKET) ::closesocket(sock);
  sock = INVALID_SOCKET;
}

// A socket with an event that is set whenever it can be read, written or was closed; the socket
// is non-blocking from here on.
struct Watched {
  SOCKET sock = INVALID_SOCKET;
  WSAEVENT event = WSA_INVALID_EVENT;

  explicit Watched(SOCKET s, long events) : sock(s) {
    event = ::WSACreateEvent();
    if (event == WSA_INVALID_EVENT) throw_wsa("WSACreateEvent");
    if (::WSAEventSelect(sock, event, events) == SOCKET_ERROR) {
      ::WSACloseEvent(event);
      throw_wsa("WSAEventSelect");
    }
  }
  ~Watched() {
    if (event != WSA_INVALID_EVENT) ::WSACloseEvent(event);
  }
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;
};

constexpr long kStreamEvents = FD_READ | FD_WRITE | FD_CLOSE;

}  // namespace

struct Simulator::Impl {
  using Clock = std::chrono::steady_clock;
  enum class Wire { Tcp, Relay };

  ReaderCore core;

  // Held by start_*/stop() so a stop never races a start.
  std::mutex life_mutex;
  HANDLE stop_event = nullptr;
  SOCKET listen_sock = INVALID_SOCKET;
  std::thread listener;
  // Touched by the listener thread while it runs, and by stop() once it has joined it.
  // A client's thread wakes to its socket's shutdown: FD_CLOSE, or a failing recv at the latest
  // when its idle time runs out.
  ClientThreads<SOCKET> clients{[](SOCKET sock) { ::shutdown(sock, SD_BOTH); }, close_socket};
  SOCKET relay_sock = INVALID_SOCKET;
  std::thread relay_thread;

  Impl() {
    WSADATA data{};
    if (const int error = ::WSAStartup(MAKEWORD(2, 2), &data); error != 0)
      throw std::system_error(error, std::system_category(), "WSAStartup");
    // Manual reset: once set, every waiting thread sees it until stop() has joined them all.
    stop_event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (stop_event == nullptr) {
      ::WSACleanup();
      throw_last("CreateEvent");
    }
  }

  ~Impl() {
    ::CloseHandle(stop_event);
    ::WSACleanup();
  }

  // Waits for `event` or stop(), at most `timeout` (INFINITE: no limit). 0: the event;
  // 1: stop(); WAIT_TIMEOUT; WAIT_FAILED.
  DWORD wait(HANDLE event, DWORD timeout) const {
    const std::array<HANDLE, 2> handles{event, stop_event};
    const DWORD woke = ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
    if (woke == WAIT_OBJECT_0 || woke == WAIT_OBJECT_0 + 1) return woke - WAIT_OBJECT_0;
    return woke;
  }

  // Waits `duration` unless stop() comes first; false when it did.
  bool pause(std::chrono::milliseconds duration) const {
    const DWORD timeout = duration.count() > 0 ? static_cast<DWORD>(duration.count()) : 0;
    return ::WaitForSingleObject(stop_event, timeout) == WAIT_TIMEOUT;
  }

  // Writes every byte unless stop() comes first or the wire fails. A TCP client that takes none
  // of them for the idle time fails too: a client that never reads holds no thread for good.
  bool write_all(Watched& wire, Wire kind, std::span<const std::uint8_t> bytes) const {
    const auto idle_close = core.idle_close();
    const DWORD stall_limit =
        kind == Wire::Tcp && idle_close.count() > 0 ? static_cast<DWORD>(idle_close.count()) : INFINITE;
    while (!bytes.empty()) {
      const int sent = ::send(wire.sock, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
      if (sent > 0) {
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
        continue;
      }
      if (sent == SOCKET_ERROR && ::WSAGetLastError() != WSAEWOULDBLOCK) return false;
      // FD_WRITE is signalled once the socket takes data again.
      if (wait(wire.event, stall_limit) != 0) return false;
      WSANETWORKEVENTS happened{};
      ::WSAEnumNetworkEvents(wire.sock, wire.event, &happened);
      if (happened.lNetworkEvents & FD_CLOSE) return false;
    }
    return true;
  }

  // Answers one frame. False when the link must end: a close fault on a TCP client, a failed
  // send, or stop().
  bool answer(Watched& wire, Wire kind, const ParsedFrame& frame) {
    // The serial side has no connection to drop: the rest of a closing reply is simply never sent.
    return core.carry_out(
        core.respond(frame), kind == Wire::Tcp, [this](std::chrono::milliseconds duration) { return pause(duration); },
        [&](std::span<const std::uint8_t> bytes) { return write_all(wire, kind, bytes); });
  }

  // Serves one link until the peer leaves, a close fault, an error, stop(), or for a TCP client
  // (`presence` set) the idle time or a newcomer taking its place. Frames are answered as each
  // buffer's worth is read, so a client that sends and never reads is held back by the
  // kernel's buffers.
  void serve(Watched& wire, Wire kind, ClientPresence* presence) {
    const auto idle_close = core.idle_close();
    const bool idle_closes = presence != nullptr && idle_close.count() > 0;
    FrameParser parser(kCommandHeader);
    std::array<std::uint8_t, 512> buffer{};
    auto idle_since = Clock::now();
    auto last_input = idle_since;
    if (presence != nullptr) presence->idle_from(idle_since);
    for (;;) {
      std::optional<Clock::time_point> deadline;
      if (parser.pending() > 0) deadline = last_input + kPartialFrameIdle;
      if (idle_closes && (!deadline || idle_since + idle_close < *deadline)) deadline = idle_since + idle_close;
      DWORD timeout = INFINITE;
      if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        timeout = static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(left, 0));
      }
      const DWORD woke = wait(wire.event, timeout);
      if (woke != 0 && woke != WAIT_TIMEOUT) return;
      if (presence != nullptr && presence->evicted()) return;
      const auto now = Clock::now();
      if (idle_closes && now >= idle_since + idle_close) return;
      if (parser.pending() > 0 && now >= last_input + kPartialFrameIdle) parser.reset();
      if (woke == WAIT_TIMEOUT) continue;
      WSANETWORKEVENTS happened{};
      if (::WSAEnumNetworkEvents(wire.sock, wire.event, &happened) == SOCKET_ERROR) return;
      // Read until the socket is empty: FD_READ is signalled again only after a recv.
      for (;;) {
        const int got = ::recv(wire.sock, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
        if (got == 0) return;
        if (got == SOCKET_ERROR) {
          if (::WSAGetLastError() == WSAEWOULDBLOCK) break;
          return;
        }
        last_input = Clock::now();
        const std::vector<ParsedFrame> frames = parser.feed(std::span(buffer).first(static_cast<std::size_t>(got)));
        if (frames.empty()) continue;
        if (presence != nullptr) presence->busy();
        for (const ParsedFrame& frame : frames) {
          if (!answer(wire, kind, frame)) return;
        }
        idle_since = Clock::now();
        if (presence != nullptr) presence->idle_from(idle_since);
      }
      if (happened.lNetworkEvents & FD_CLOSE) return;
    }
  }

  void serve_client(SOCKET sock, ClientPresence& presence) {
    try {
      Watched wire(sock, kStreamEvents);
      serve(wire, Wire::Tcp, &presence);
    } catch (const std::system_error&) {
      // The client is dropped; the listener goes on.
    }
    // Read what the client still had in flight so the close goes out as FIN, not RST, and the
    // client reads every byte sent before it; a client that keeps sending gets its RST.
    std::array<char, 4096> sink{};
    for (int left = 16; left > 0 && ::recv(sock, sink.data(), static_cast<int>(sink.size()), 0) > 0; --left) {
    }
    ::shutdown(sock, SD_BOTH);
  }

  void accept_loop() {
    Watched listening(listen_sock, FD_ACCEPT);
    for (;;) {
      if (wait(listening.event, INFINITE) != 0) return;
      WSANETWORKEVENTS happened{};
      ::WSAEnumNetworkEvents(listen_sock, listening.event, &happened);
      for (;;) {
        const SOCKET client = ::accept(listen_sock, nullptr, nullptr);
        if (client == INVALID_SOCKET) break;
        // Split replies must leave as separate segments, not wait for an acknowledgement.
        const BOOL on = TRUE;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        if (!clients.admit(core, client,
                           [this](SOCKET sock, ClientPresence& presence) { serve_client(sock, presence); }))
          ::closesocket(client);
      }
    }
  }

  void serve_relay() {
    try {
      Watched wire(relay_sock, kStreamEvents);
      serve(wire, Wire::Relay, nullptr);
    } catch (const std::system_error&) {
    }
  }
};

Simulator::Simulator() : impl_(std::make_unique<Impl>()) {}

Simulator::~Simulator() { stop(); }

std::uint16_t Simulator::start_tcp(std::uint16_t port) {
  std::lock_guard life(impl_->life_mutex);
  if (impl_->listen_sock != INVALID_SOCKET) throw std::logic_error("TCP front end already running");
  SOCKET sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) throw_wsa("socket");
  try {
    // Windows lets a second listener share a port with SO_REUSEADDR; exclusive use instead.
    const BOOL on = TRUE;
    ::setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    if (::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) throw_wsa("bind");
    if (::listen(sock, SOMAXCONN) == SOCKET_ERROR) throw_wsa("listen");
    int size = sizeof address;
    if (::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &size) == SOCKET_ERROR) throw_wsa("getsockname");
    impl_->listen_sock = sock;
    impl_->listener = std::thread([impl = impl_.get()] { impl->accept_loop(); });
    return ::ntohs(address.sin_port);
  } catch (...) {
    close_socket(sock);
    impl_->listen_sock = INVALID_SOCKET;
    throw;
  }
}

void Simulator::start_serial_relay(std::uint16_t port) {
  std::lock_guard life(impl_->life_mutex);
  Impl& impl = *impl_;
  if (impl.relay_sock != INVALID_SOCKET) throw std::logic_error("serial front end already running");
  SOCKET sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) throw_wsa("socket");
  sockaddr_in relay{};
  relay.sin_family = AF_INET;
  relay.sin_port = ::htons(port);
  relay.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  if (::connect(sock, reinterpret_cast<const sockaddr*>(&relay), sizeof relay) == SOCKET_ERROR) {
    const int error = ::WSAGetLastError();
    close_socket(sock);
    throw std::system_error(error, std::system_category(), "connect to the serial relay");
  }
  const BOOL on = TRUE;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  impl.relay_sock = sock;
  impl.relay_thread = std::thread([&impl] { impl.serve_relay(); });
}

void Simulator::stop() {
  Impl& impl = *impl_;
  std::lock_guard life(impl.life_mutex);
  ::SetEvent(impl.stop_event);
  if (impl.listener.joinable()) impl.listener.join();
  impl.clients.join_all();
  if (impl.relay_thread.joinable()) impl.relay_thread.join();
  close_socket(impl.listen_sock);
  close_socket(impl.relay_sock);
  ::ResetEvent(impl.stop_event);
}

ReaderCore& Simulator::core() { return impl_->core; }
const ReaderCore& Simulator::core() const { return impl_->core; }

}  // namespace quennet::sim
