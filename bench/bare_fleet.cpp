// quennet_bench_bare_fleet LINKS: the load of a fleet's settings read with neither the library,
// the command line nor the simulator, the floor the fleet figures are put beside. LINKS threads
// start at once; each connects to 127.0.0.1 and makes 13 exchanges of a 5 ms sleep, a 5-byte
// frame and a 7-byte reply, as the library does for one reader's settings read. One peer thread
// answers every connection from a single epoll loop, as `quennet-sim --readers N` does.
// Prints the seconds from the first thread's start to the last one's end and exits 0; exits 1
// when a link failed.
#include "bare_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using quennet::bench::kBareFrame;
using quennet::bench::kBareReply;

namespace {

constexpr int kExchanges = 13;
constexpr auto kPause = std::chrono::milliseconds(5);
constexpr int kBareReplyWaitMs = 2000;

void set_nodelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Accepts connections and answers each complete frame with the reply, until `stop` is
// signalled.
class EpollPeer {
 public:
  EpollPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    address_.sin_family = AF_INET;
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address_;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0 ||
        ::listen(listener_, SOMAXCONN) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &size) != 0) {
      std::perror("quennet_bench_bare_fleet: listen");
      std::exit(1);
    }
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    watch(listener_);
    watch(stop_);
    thread_ = std::thread([this] { serve(); });
  }
  ~EpollPeer() {
    const std::uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(epoll_);
    ::close(stop_);
    ::close(listener_);
  }
  EpollPeer(const EpollPeer&) = delete;
  EpollPeer& operator=(const EpollPeer&) = delete;

  const sockaddr_in& address() const { return address_; }

 private:
  void watch(int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }

  void serve() {
    std::array<epoll_event, 256> ready{};
    std::array<std::uint8_t, 512> buffer{};
    std::vector<std::size_t> pending;  // bytes of an unanswered frame, by descriptor
    while (true) {
      const int count = ::epoll_wait(epoll_, ready.data(), static_cast<int>(ready.size()), -1);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return;
      for (int at = 0; at < count; ++at) {
        const int fd = ready[static_cast<std::size_t>(at)].data.fd;
        if (fd == stop_) return;
        if (fd == listener_) {
          for (int link; (link = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
            set_nodelay(link);
            watch(link);
          }
          continue;
        }
        if (pending.size() <= static_cast<std::size_t>(fd)) pending.resize(static_cast<std::size_t>(fd) + 1);
        std::size_t& bytes = pending[static_cast<std::size_t>(fd)];
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0) {
          if (got < 0 && errno == EAGAIN) continue;
          ::close(fd);
          bytes = 0;  // the descriptor's number may come back for another link
          continue;
        }
        for (bytes += static_cast<std::size_t>(got); bytes >= kBareFrame.size(); bytes -= kBareFrame.size())
          (void)!::send(fd, kBareReply.data(), kBareReply.size(), MSG_NOSIGNAL);
      }
    }
  }

  int listener_ = -1;
  int stop_ = -1;
  int epoll_ = -1;
  sockaddr_in address_{};
  std::thread thread_;
};

// One link's share of the load: connect, the exchanges, close. False when the link failed.
bool run_link(const sockaddr_in& peer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
  if (ok) set_nodelay(fd);
  std::array<std::uint8_t, kBareReply.size()> reply{};
  for (int exchange = 0; ok && exchange < kExchanges; ++exchange) {
    std::this_thread::sleep_for(kPause);
    ok = ::send(fd, kBareFrame.data(), kBareFrame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(kBareFrame.size());
    for (std::size_t got = 0; ok && got < reply.size();) {
      pollfd wanted{fd, POLLIN, 0};
      ssize_t count = -1;
      if (::poll(&wanted, 1, kBareReplyWaitMs) == 1) count = ::recv(fd, reply.data() + got, reply.size() - got, 0);
      ok = count > 0;
      if (ok) got += static_cast<std::size_t>(count);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int links = argc == 2 ? std::atoi(argv[1]) : 0;
  if (links <= 0) {
    std::fprintf(stderr, "usage: quennet_bench_bare_fleet LINKS\n");
    return 2;
  }
  EpollPeer peer;
  std::atomic<int> failed{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(links));
  for (int at = 0; at < links; ++at)
    threads.emplace_back([&] {
      if (!run_link(peer.address())) ++failed;
    });
  for (std::thread& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failed > 0) {
    std::fprintf(stderr, "quennet_bench_bare_fleet: %d of %d links failed\n", failed.load(), links);
    return 1;
  }
  std::printf("%.6f\n", seconds);
  return 0;
}
