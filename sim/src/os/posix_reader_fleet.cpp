// The fleet's event loop: epoll over the listeners, the connections and a wake-up eventfd.
// Each connection keeps the frames it has received and not yet answered, and the steps of
// the reply being carried out (trace, write, close), each due at a time; epoll_wait sleeps
// until the earliest step, partial-frame or idle limit falls due. Writes that the socket cannot
// take at once wait for EPOLLOUT before the next step. A connection is read in passes of at most
// kReceivePass bytes, and not at all while kMaxUnanswered frames or kMaxUnsent reply bytes wait:
// the loop serves every connection in turn, and a client that never reads is held back by the
// kernel's buffers.
#include <quennet/sim/frame_codec.h>
#include <quennet/sim/reader_fleet.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <queue>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/reader_core.h"
#include "posix_sockets.h"

namespace quennet::sim {
namespace {

using SteadyClock = std::chrono::steady_clock;

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Where a run of ports is looked for when none is given, and how many times.
constexpr std::size_t kSearchFrom = 10000;
constexpr int kPortRunAttempts = 1000;

// The most one connection may hold unanswered or unsent before it is read again, and the most
// one pass reads of it.
constexpr std::size_t kMaxUnanswered = 16;
constexpr std::size_t kMaxUnsent = 4096;
constexpr std::size_t kReceivePass = 4096;

// epoll keys: connections count up from 1; listeners and the wake-up have the top bit set.
constexpr std::uint64_t kListenerKey = std::uint64_t{1} << 63;
constexpr std::uint64_t kWakeKey = ~std::uint64_t{0};

// How many kernel-picked ports are tried for readers on several addresses at one port: a port
// free on the first address may be taken on another.
constexpr int kSharedPortAttempts = 100;

std::string host_text(std::uint32_t host) {
  return std::to_string(host >> 24) + "." + std::to_string((host >> 16) & 0xFF) + "." +
         std::to_string((host >> 8) & 0xFF) + "." + std::to_string(host & 0xFF);
}

int listen_on(std::uint32_t host, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw_errno("socket");
  const int on = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(host);
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0 ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 || ::listen(fd, SOMAXCONN) < 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    throw_errno((host_text(host) + ":" + std::to_string(port)).c_str());
  }
  return fd;
}

int listen_on(std::uint16_t port) { return listen_on(INADDR_LOOPBACK, port); }

// The first port the kernel hands out to outgoing connections (32768 unless configured).
std::size_t outgoing_ports_start() {
  std::size_t low = 32768;
  if (std::FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (std::fscanf(range, "%zu", &low) != 1) low = 32768;
    std::fclose(range);
  }
  return std::min<std::size_t>(low, 65536);
}

std::uint16_t bound_port(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) < 0) throw_errno("getsockname");
  return ntohs(address.sin_port);
}

}  // namespace

struct ReaderFleet::Impl {
  // One step of a reply plan, due at `at`.
  struct Step {
    enum class Kind { Trace, Write, Close } kind;
    SteadyClock::time_point at;
    std::vector<std::uint8_t> bytes;
  };

  struct Connection {
    int fd = -1;
    std::size_t reader = 0;
    FrameParser parser{kCommandHeader};
    SteadyClock::time_point last_input;
    // The last whole frame, or the last step the reader carried out: what the idle time counts from.
    SteadyClock::time_point idle_since;
    std::deque<ParsedFrame> frames;
    std::deque<Step> steps;
    // Bytes of a write the socket has not taken yet; the steps wait for them.
    std::vector<std::uint8_t> unsent;
    // The events epoll watches for.
    std::uint32_t events = 0;
    // The earliest reminder due for this connection; later ones are set when it falls due.
    std::optional<SteadyClock::time_point> reminder;

    // Waiting on the client: for a frame, or for it to take a reply. Not while a reply's delay
    // or gap runs, the reader's own time.
    bool waits_on_client() const { return steps.empty() || !unsent.empty(); }
    bool reading() const { return frames.size() < kMaxUnanswered && unsent.size() < kMaxUnsent; }
  };

  explicit Impl(std::size_t readers) : cores(readers), served(readers) {
    for (std::size_t i = 0; i < cores.size(); ++i) {
      cores[i].set_trace_sink([this, i](std::string_view line) { trace(i, line); });
    }
  }

  void trace(std::size_t reader, std::string_view line) {
    std::lock_guard lock(trace_mutex);
    if (trace_sink) trace_sink(labels[reader] + " " + std::string(line));
  }

  // ---- the loop ---------------------------------------------------------------------------

  void watch(int fd, std::uint64_t key, std::uint32_t events, int op = EPOLL_CTL_ADD) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = key;
    if (::epoll_ctl(epoll_fd, op, fd, &event) < 0 && op == EPOLL_CTL_ADD) throw_errno("epoll_ctl");
  }

  void remind(std::uint64_t key, Connection& connection, SteadyClock::time_point at) {
    if (connection.reminder && *connection.reminder <= at) return;
    connection.reminder = at;
    timers.push({at, key});
  }

  // Watches the socket for what the connection can take now: input unless it is held back,
  // output while a write waits, and the client's leaving always.
  void update_events(std::uint64_t key, Connection& connection) {
    const std::uint32_t events =
        EPOLLRDHUP | (connection.reading() ? EPOLLIN : 0U) | (connection.unsent.empty() ? 0U : EPOLLOUT);
    if (events == connection.events) return;
    connection.events = events;
    watch(connection.fd, key, events, EPOLL_CTL_MOD);
  }

  void run() {
    std::array<epoll_event, 256> events{};
    for (;;) {
      int timeout = -1;
      while (!timers.empty() && !connections.contains(timers.top().second)) timers.pop();
      if (!timers.empty()) {
        const auto left = timers.top().first - SteadyClock::now();
        timeout = left <= SteadyClock::duration::zero()
                      ? 0
                      : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
      }
      const int ready = ::epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), timeout);
      if (ready < 0 && errno != EINTR) return;
      for (int i = 0; i < ready; ++i) {
        const std::uint64_t key = events[static_cast<std::size_t>(i)].data.u64;
        const std::uint32_t what = events[static_cast<std::size_t>(i)].events;
        if (key == kWakeKey) return;
        if ((key & kListenerKey) != 0) {
          accept_all(static_cast<std::size_t>(key & ~kListenerKey));
        } else if (const auto it = connections.find(key); it != connections.end()) {
          Connection& connection = it->second;
          // Input held back: the client's leaving or a failed socket ends it all the same.
          const bool gone = (what & EPOLLIN) == 0 && (what & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
          if (gone || ((what & EPOLLIN) != 0 && !receive(connection)) || !advance(key, connection)) drop(key);
        }
      }
      const auto now = SteadyClock::now();
      while (!timers.empty() && timers.top().first <= now) {
        const std::uint64_t key = timers.top().second;
        timers.pop();
        const auto it = connections.find(key);
        if (it == connections.end()) continue;
        Connection& connection = it->second;
        if (connection.reminder && *connection.reminder <= now) connection.reminder.reset();
        if (connection.parser.pending() > 0 && now - connection.last_input >= kPartialFrameIdle) {
          connection.parser.reset();
        }
        if (idle_too_long(connection, now) || !advance(key, connection)) drop(key);
      }
    }
  }

  void accept_all(std::size_t reader) {
    for (;;) {
      const int fd = ::accept4(listeners[reader], nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) return;
      tune_client_socket(fd);
      if (cores[reader].full(served[reader]) && !drop_idle_longest(reader)) {
        ::close(fd);
        continue;
      }
      const std::uint64_t key = next_key++;
      Connection& connection = connections[key];
      connection.fd = fd;
      connection.reader = reader;
      connection.idle_since = SteadyClock::now();
      connection.events = EPOLLIN | EPOLLRDHUP;
      ++served[reader];
      watch(fd, key, connection.events);
      if (!advance(key, connection)) drop(key);
    }
  }

  bool idle_too_long(const Connection& connection, SteadyClock::time_point now) const {
    const auto limit = cores[connection.reader].idle_close();
    return limit.count() > 0 && connection.waits_on_client() && now - connection.idle_since >= limit;
  }

  // Makes room on `reader` by dropping its connection that has waited on its client longest;
  // false when none waits on its client.
  bool drop_idle_longest(std::size_t reader) {
    const std::pair<const std::uint64_t, Connection>* oldest = nullptr;
    for (const auto& entry : connections) {
      const Connection& connection = entry.second;
      if (connection.reader != reader || !connection.waits_on_client()) continue;
      if (oldest == nullptr || connection.idle_since < oldest->second.idle_since) oldest = &entry;
    }
    if (oldest == nullptr) return false;
    drop(oldest->first);
    return true;
  }

  // Reads one pass of what has arrived and parses it, and stops early once the frames waiting
  // reach their bound. False when the peer left or the socket failed.
  bool receive(Connection& connection) {
    std::array<std::uint8_t, 512> buffer{};
    for (std::size_t taken = 0; taken < kReceivePass && connection.reading();) {
      const ssize_t got = ::read(connection.fd, buffer.data(), buffer.size());
      if (got == 0) return false;
      if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      taken += static_cast<std::size_t>(got);
      connection.last_input = SteadyClock::now();
      for (ParsedFrame& frame : connection.parser.feed(std::span(buffer).first(static_cast<std::size_t>(got)))) {
        connection.frames.push_back(std::move(frame));
        connection.idle_since = connection.last_input;
      }
    }
    return true;
  }

  // Carries out what is due: the steps of the reply under way, then the next frame's reply;
  // then watches for what the connection can take and sets its next reminder. False when the
  // connection must end (a close step or a failed write).
  bool advance(std::uint64_t key, Connection& connection) {
    if (!carry_out_due(key, connection)) return false;
    update_events(key, connection);
    if (connection.parser.pending() > 0) remind(key, connection, connection.last_input + kPartialFrameIdle);
    const auto limit = cores[connection.reader].idle_close();
    if (limit.count() > 0 && connection.waits_on_client()) remind(key, connection, connection.idle_since + limit);
    return true;
  }

  bool carry_out_due(std::uint64_t key, Connection& connection) {
    const auto now = SteadyClock::now();
    for (;;) {
      if (!connection.unsent.empty()) {
        if (!flush(connection)) return false;
        if (!connection.unsent.empty()) return true;
      }
      if (connection.steps.empty()) {
        if (connection.frames.empty()) break;
        plan(connection);
        continue;
      }
      Step& step = connection.steps.front();
      if (step.at > now) {
        remind(key, connection, step.at);
        return true;
      }
      connection.idle_since = now;
      switch (step.kind) {
        case Step::Kind::Trace:
          cores[connection.reader].trace_sent(step.bytes);
          break;
        case Step::Kind::Write:
          connection.unsent = std::move(step.bytes);
          break;
        case Step::Kind::Close:
          return false;
      }
      connection.steps.pop_front();
    }
    return true;
  }

  // The steps of the next frame's reply, timed from now.
  void plan(Connection& connection) {
    const ParsedFrame frame = std::move(connection.frames.front());
    connection.frames.pop_front();
    const WirePlan plan = cores[connection.reader].respond(frame);
    if (plan.pieces.empty() && !plan.close) return;
    auto at = SteadyClock::now() + plan.delay;
    std::vector<std::uint8_t> all;
    for (const auto& piece : plan.pieces) all.insert(all.end(), piece.begin(), piece.end());
    if (!all.empty()) connection.steps.push_back({Step::Kind::Trace, at, std::move(all)});
    for (std::size_t i = 0; i < plan.pieces.size(); ++i) {
      if (i > 0) at += plan.gap;
      connection.steps.push_back({Step::Kind::Write, at, plan.pieces[i]});
    }
    if (plan.close) connection.steps.push_back({Step::Kind::Close, at, {}});
  }

  // Writes what the socket takes; the rest waits for EPOLLOUT. False on failure.
  bool flush(Connection& connection) {
    std::size_t done = 0;
    while (done < connection.unsent.size()) {
      const ssize_t sent =
          ::send(connection.fd, connection.unsent.data() + done, connection.unsent.size() - done, MSG_NOSIGNAL);
      if (sent > 0) {
        done += static_cast<std::size_t>(sent);
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      return false;
    }
    connection.unsent.erase(connection.unsent.begin(), connection.unsent.begin() + static_cast<std::ptrdiff_t>(done));
    return true;
  }

  // Binds the listeners with `bind_all` (which leaves listeners holding one per reader and
  // names each reader's trace label), then starts the loop over them. On failure nothing is
  // left open.
  template <typename BindAll>
  void start_loop(BindAll bind_all) {
    std::lock_guard life(life_mutex);
    if (loop.joinable()) throw std::logic_error("the fleet is already running");
    try {
      bind_all();
      epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
      if (epoll_fd < 0) throw_errno("epoll_create1");
      wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (wake_fd < 0) throw_errno("eventfd");
      watch(wake_fd, kWakeKey, EPOLLIN);
      for (std::size_t i = 0; i < listeners.size(); ++i) watch(listeners[i], kListenerKey | i, EPOLLIN);
    } catch (...) {
      close_listeners();
      if (epoll_fd >= 0) ::close(epoll_fd);
      if (wake_fd >= 0) ::close(wake_fd);
      epoll_fd = wake_fd = -1;
      throw;
    }
    loop = std::thread([this] { run(); });
  }

  void close_listeners() {
    for (const int fd : listeners) ::close(fd);
    listeners.clear();
  }

  // Ends a connection, and with it everything held for it.
  void drop(std::uint64_t key) {
    const auto it = connections.find(key);
    if (it == connections.end()) return;
    const int fd = it->second.fd;
    shut_client_socket(fd);
    ::close(fd);
    --served[it->second.reader];
    connections.erase(it);
  }

  std::vector<ReaderCore> cores;
  // What each reader's trace lines start with: its port, or with readers on several
  // addresses its address. Set by start() before the loop runs.
  std::vector<std::string> labels;

  std::mutex trace_mutex;
  TraceSink trace_sink;

  // Held by start()/stop().
  std::mutex life_mutex;
  std::thread loop;
  int epoll_fd = -1;
  int wake_fd = -1;
  std::vector<int> listeners;
  // Touched only by the loop's thread while it runs, and by stop() once it has joined it.
  std::unordered_map<std::uint64_t, Connection> connections;
  // Connections per reader.
  std::vector<std::size_t> served;
  std::uint64_t next_key = 1;
  using Timer = std::pair<SteadyClock::time_point, std::uint64_t>;
  std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers;
};

ReaderFleet::ReaderFleet(std::size_t readers) : impl_(std::make_unique<Impl>(readers)) {
  if (readers == 0) throw std::invalid_argument("a fleet needs at least one reader");
}

ReaderFleet::~ReaderFleet() { stop(); }

std::size_t ReaderFleet::size() const { return impl_->cores.size(); }

std::uint16_t ReaderFleet::start(std::uint16_t first_port) {
  Impl& impl = *impl_;
  const std::size_t count = impl.cores.size();
  if (std::size_t{first_port} + count - 1 > 65535) {
    errno = EINVAL;
    throw_errno("the readers' ports run past 65535");
  }
  std::uint16_t first = 0;
  impl.start_loop([&] {
    // Without a first port, the run is looked for below the ports the kernel hands out to
    // outgoing connections (where a busy machine leaves no long free run), from a point that
    // differs from one process to the next; a port taken on the way starts the run again just
    // above it, and the top of that range starts it again from the bottom.
    const std::size_t top = outgoing_ports_start();
    const bool search = first_port == 0 && top >= kSearchFrom + count;
    std::size_t base = first_port;
    if (first_port == 0) {
      if (!search) throw std::system_error(EADDRINUSE, std::generic_category(), "no room for a run of ports");
      base = kSearchFrom + static_cast<std::size_t>(::getpid()) % (top - kSearchFrom - count + 1);
    }
    for (int attempt = 0; impl.listeners.size() < count;) {
      try {
        while (impl.listeners.size() < count) {
          impl.listeners.push_back(listen_on(static_cast<std::uint16_t>(base + impl.listeners.size())));
        }
      } catch (const std::system_error&) {
        const std::size_t taken = base + impl.listeners.size();
        impl.close_listeners();
        if (!search || ++attempt >= kPortRunAttempts) throw;
        base = taken + 1 + count <= top ? taken + 1 : kSearchFrom;
      }
    }
    first = bound_port(impl.listeners.front());
    impl.labels.clear();
    for (std::size_t i = 0; i < count; ++i) impl.labels.push_back(std::to_string(first + i));
  });
  return first;
}

std::uint16_t ReaderFleet::start_on_hosts(std::uint32_t first_host, std::uint16_t port) {
  Impl& impl = *impl_;
  const std::size_t count = impl.cores.size();
  if ((first_host >> 24) != 127 || std::uint64_t{first_host} + count - 1 > 0x7FFFFFFFU) {
    errno = EINVAL;
    throw_errno(("the readers' addresses from " + host_text(first_host) + " leave 127.0.0.0/8").c_str());
  }
  std::uint16_t shared = port;
  impl.start_loop([&] {
    // Without a port, the kernel picks one on the first address; where another address has it
    // taken, another is picked.
    for (int attempt = 0; impl.listeners.size() < count;) {
      try {
        impl.listeners.push_back(listen_on(first_host, port));
        shared = bound_port(impl.listeners.front());
        while (impl.listeners.size() < count) {
          impl.listeners.push_back(listen_on(first_host + static_cast<std::uint32_t>(impl.listeners.size()), shared));
        }
      } catch (const std::system_error&) {
        impl.close_listeners();
        if (port != 0 || ++attempt >= kSharedPortAttempts) throw;
      }
    }
    impl.labels.clear();
    for (std::size_t i = 0; i < count; ++i)
      impl.labels.push_back(host_text(first_host + static_cast<std::uint32_t>(i)));
  });
  return shared;
}

void ReaderFleet::stop() {
  Impl& impl = *impl_;
  std::lock_guard life(impl.life_mutex);
  if (!impl.loop.joinable()) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t woken = ::write(impl.wake_fd, &one, sizeof one);
  impl.loop.join();
  std::vector<std::uint64_t> keys;
  for (const auto& entry : impl.connections) keys.push_back(entry.first);
  for (const std::uint64_t key : keys) impl.drop(key);
  impl.timers = {};
  impl.close_listeners();
  ::close(impl.epoll_fd);
  ::close(impl.wake_fd);
  impl.epoll_fd = impl.wake_fd = -1;
}

ReaderModel& ReaderFleet::model(std::size_t index) { return impl_->cores.at(index).model(); }

void ReaderFleet::set_fault(std::size_t index, std::optional<std::uint8_t> command, Fault fault) {
  impl_->cores.at(index).set_fault(command, std::move(fault));
}

void ReaderFleet::set_address(std::size_t index, std::optional<std::uint8_t> address) {
  if (address == kBroadcastAddress) throw std::invalid_argument("a reader's own address is 0..254");
  impl_->cores.at(index).set_address(address);
}

void ReaderFleet::set_idle_close(std::chrono::milliseconds limit) {
  if (limit.count() < 0) throw std::invalid_argument("a negative idle time");
  for (ReaderCore& core : impl_->cores) core.set_idle_close(limit);
}

void ReaderFleet::set_trace_sink(TraceSink sink) {
  std::lock_guard lock(impl_->trace_mutex);
  impl_->trace_sink = std::move(sink);
}

}  // namespace quennet::sim
