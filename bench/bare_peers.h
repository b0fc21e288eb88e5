// The floors an exchange is measured against: a peer that answers each 5-byte frame with a
// fixed 7-byte reply and does nothing else, over a loopback TCP connection or a pty. Its
// thread waits in poll() like the simulator's, so a round trip through it is what any reader
// link costs on this machine before a byte of protocol work.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace quennet::bench {

// What a bare link sends (a version query) and what a bare peer answers to every such frame.
inline constexpr std::array<std::uint8_t, 5> kBareFrame = {0x0A, 0xFF, 0x02, 0x22, 0xD3};
inline constexpr std::array<std::uint8_t, 7> kBareReply = {0x0B, 0xFF, 0x04, 0x00, 0x01, 0x02, 0xEF};

class BarePeer {
 public:
  enum class Kind { Tcp, Pty };

  // Throws std::system_error when the link cannot be set up.
  explicit BarePeer(Kind kind);
  ~BarePeer();
  BarePeer(const BarePeer&) = delete;
  BarePeer& operator=(const BarePeer&) = delete;

  // One 5-byte frame out and the 7-byte reply back; false when the link failed or the reply
  // did not come within a second.
  bool round_trip();

  // The caller's end, for handing to the library as a socket: the peer answers
  // Config_GetLocatorVersion's frame with a valid reply.
  int client() const { return client_; }

 private:
  void serve();

  int client_ = -1;  // the caller's end: a connected socket, or the pty's slave in raw mode
  int server_ = -1;  // the peer's end: the accepted socket, or the pty's master
  int wake_ = -1;
  std::thread thread_;
};

}  // namespace quennet::bench
