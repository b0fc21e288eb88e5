// The far end of a line in a state that the simulator cannot put it in: a pty of its own or a
// TCP listener on 127.0.0.1 that passes whole frames to a simulator (over TCP) and its replies
// back, until the moment its state begins. Linux only: Windows tests reach their COM ports
// through the relay of tests/windows, which has no way to go away.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

namespace quennet::states {

class LinePeer {
 public:
  enum class Side { Tcp, Pty };
  enum class Act {
    // Passes `replies` replies on, and goes away (the pty master closed) as the next request
    // begins, before the reader takes it: what the client then reads or writes finds no port.
    GoneAfterReplies,
    GoneMidReply,      // passes `replies` replies on, half of the next one, then goes away
    Babble,            // sends bytes that hold no reply, without pause, and never answers
  };

  // `sim_port`: the simulator's TCP port (unused by Babble).
  LinePeer(Side side, Act act, unsigned replies, std::uint16_t sim_port);
  ~LinePeer();
  LinePeer(const LinePeer&) = delete;
  LinePeer& operator=(const LinePeer&) = delete;

  // Pty: the slave's path. Tcp: empty.
  const std::string& device() const { return device_; }
  std::uint16_t port() const { return port_; }

 private:
  void run();
  // Serves one client descriptor; false when stopping.
  bool serve(int fd);
  bool babble(int fd);

  Side side_;
  Act act_;
  unsigned replies_;
  std::uint16_t sim_port_;
  int listener_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::string device_;
  std::thread thread_;
};

}  // namespace quennet::states
