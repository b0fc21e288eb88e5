// The TCP clients a front end serves, one thread each, no more at once than the core's cap: at
// the cap a newcomer takes the place of the client idle longest. Both platforms' accept loops
// hand every accepted client here; only how a socket is accepted, served, woken and closed is
// theirs.
#pragma once

#include <atomic>
#include <chrono>
#include <limits>
#include <list>
#include <mutex>
#include <thread>

#include "core/reader_core.h"

namespace quennet::sim {

// What a client's thread tells its accept loop: since when it has been waiting on its client
// (for a frame), or that it is busy with one; and what the accept loop tells the thread: that it
// must end because a newcomer took its place.
class ClientPresence {
 public:
  using Clock = std::chrono::steady_clock;

  void idle_from(Clock::time_point at) { idle_since_ = at.time_since_epoch().count(); }
  void busy() { idle_since_ = kBusy; }
  bool idle() const { return idle_since_ != kBusy; }
  Clock::rep idle_since() const { return idle_since_; }

  void evict() { evicted_ = true; }
  bool evicted() const { return evicted_; }

 private:
  static constexpr Clock::rep kBusy = std::numeric_limits<Clock::rep>::max();
  std::atomic<Clock::rep> idle_since_{kBusy};
  std::atomic<bool> evicted_{false};
};

template <typename Socket>
class ClientThreads {
 public:
  // `wake(socket)` makes a client's thread see its client gone (its socket stays open);
  // `close(socket)` closes it. Both are called under the client's lock, so a socket is never
  // woken once closed.
  ClientThreads(void (*wake)(Socket), void (*close)(Socket&)) : wake_(wake), close_(close) {}

  // Joins the threads of the clients that have left, then serves `socket` with
  // serve(socket, presence) on a thread of its own, unless the core's cap is reached and no
  // client is idle: false then, and the caller closes the socket. `serve` returns once the
  // client has gone; the socket is closed here after it.
  template <typename Serve>
  bool admit(ReaderCore& core, Socket socket, Serve serve) {
    clients_.remove_if([](Client& client) {
      if (!client.done) return false;
      client.thread.join();
      return true;
    });
    std::size_t serving = 0;
    for (const Client& client : clients_) serving += client.presence.evicted() ? 0 : 1;
    if (core.full(serving) && !evict_idle_longest()) return false;
    Client& client = clients_.emplace_back();
    client.socket = socket;
    client.thread = std::thread([this, &client, serve] {
      serve(client.socket, client.presence);
      std::lock_guard lock(client.mutex);
      close_(client.socket);
      client.done = true;
    });
    return true;
  }

  // Joins every client's thread; the caller has told them to end.
  void join_all() {
    for (Client& client : clients_) client.thread.join();
    clients_.clear();
  }

 private:
  struct Client {
    Socket socket{};
    std::thread thread;
    ClientPresence presence;
    std::mutex mutex;
    std::atomic<bool> done{false};
  };

  // Ends the client that has waited on its client longest; false when none is waiting.
  bool evict_idle_longest() {
    Client* oldest = nullptr;
    for (Client& client : clients_) {
      if (client.done || client.presence.evicted() || !client.presence.idle()) continue;
      if (oldest == nullptr || client.presence.idle_since() < oldest->presence.idle_since()) oldest = &client;
    }
    if (oldest == nullptr) return false;
    std::lock_guard lock(oldest->mutex);
    oldest->presence.evict();
    if (!oldest->done) wake_(oldest->socket);
    return true;
  }

  void (*wake_)(Socket);
  void (*close_)(Socket&);
  std::list<Client> clients_;
};

}  // namespace quennet::sim
