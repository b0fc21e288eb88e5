// The TCP clients a front end serves, one thread each, no more at once than the core admits.
// Both platforms' accept loops hand every accepted client here; only how a socket is accepted,
// served and closed is theirs.
#pragma once

#include <atomic>
#include <list>
#include <thread>

#include "core/reader_core.h"

namespace quennet::sim {

template <typename Socket>
class ClientThreads {
 public:
  // Joins the threads of the clients that have left, then serves `socket` with serve(socket&)
  // on a thread of its own, unless the core turns it away: false then, and the caller closes
  // the socket. `serve` returns once the client has gone and its socket is closed.
  template <typename Serve>
  bool admit(ReaderCore& core, Socket socket, Serve serve) {
    clients_.remove_if([](Client& client) {
      if (!client.done) return false;
      client.thread.join();
      return true;
    });
    if (!core.admit_client(clients_.size())) return false;
    Client& client = clients_.emplace_back();
    client.socket = socket;
    client.thread = std::thread([&client, serve] {
      serve(client.socket);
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
    std::atomic<bool> done{false};
  };

  std::list<Client> clients_;
};

}  // namespace quennet::sim
