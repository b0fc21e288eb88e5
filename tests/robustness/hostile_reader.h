// A reader that misbehaves on purpose, on 127.0.0.1 or on the master side of a pty of its own.
// It answers the first command it gets in one chosen way and every later one properly (unless
// that way ends its answering); a proper reply carries the command's code and the command's
// number (1, 2, ...) as its two data bytes, so that a reply shows which command it answers. A
// new connection keeps the count going.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace quennet::testing_support {

enum class Misbehaviour {
  None,
  Silent,
  NeverAccepts,     // TCP: the accept queue is full, so connecting does not complete
  OneByteASecond,   // the reply, a byte a second, given up when the next command comes
  Late,             // the whole reply, `late` past the link's time-out
  Garbage,          // bytes that are no reply at all
  BadHeaderGarbage, // a header byte that is not 0x0B, then garbage
  Truncated,        // header and status, never the rest
  StatusOnly,       // status 0 and no data, a good checksum
  WrongChecksum,
  Flood,            // 1 MB of garbage
  CloseMidReply,    // TCP: half a reply, then the connection closed
  ResetMidReply,    // TCP: half a reply, then the connection reset
  ReplyTwice,
  // Falls silent for good, and from `late` past the time-out a neighbour on the same line (reader
  // 7) sends replies of its own, firmware 9.9, one every 100 ms.
  SilentBesideANeighbour,
};

class HostileReader {
 public:
  enum class Side { Tcp, Pty };
  friend void PrintTo(Side side, std::ostream* out) { *out << (side == Side::Tcp ? "Tcp" : "Pty"); }

  // `late`: only for Misbehaviour::Late and SilentBesideANeighbour. `timeout`: the client's
  // receive time-out that `late` counts from.
  HostileReader(Side side, Misbehaviour first, std::chrono::milliseconds late = {},
                std::chrono::milliseconds timeout = {});
  ~HostileReader();
  HostileReader(const HostileReader&) = delete;
  HostileReader& operator=(const HostileReader&) = delete;

  std::uint16_t port() const { return port_; }
  const std::string& device() const { return device_; }

  // The reply a well-behaved reader gives the `number`-th command, of code `code`.
  static std::vector<std::uint8_t> proper_reply(std::uint8_t code, unsigned number);

 private:
  void run();
  void serve(int fd);
  // False when the connection is to end.
  bool answer(int fd, const std::vector<std::uint8_t>& frame, unsigned number);
  // Waits up to `duration`; false when stopping. With `input_ends`, also ends (true) as soon as
  // `fd` has input, setting `interrupted`.
  bool wait(int fd, std::chrono::milliseconds duration, bool input_ends, bool* interrupted = nullptr);
  bool write_all(int fd, const std::uint8_t* data, std::size_t size);

  Side side_;
  Misbehaviour first_;
  std::chrono::milliseconds late_;
  std::chrono::milliseconds timeout_;
  int listener_ = -1;
  std::vector<int> queue_fillers_;
  int master_ = -1;
  int slave_ = -1;
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::string device_;
  unsigned commands_ = 0;
  std::thread thread_;
};

}  // namespace quennet::testing_support
