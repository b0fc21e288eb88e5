// A bare host for the simulator's tests: a socket to a loopback address or a pty slave in raw mode,
// every read bounded by a deadline so a missing reply fails the test instead of hanging it.
#pragma once

#include <quennet/sim/frame_codec.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quennet::sim::test {

// Generous: only a broken simulator should ever run into it.
inline constexpr std::chrono::milliseconds kWait{5000};

class RawClient {
 public:
  // To `host` (host byte order) at `port`; 127.0.0.1 unless given.
  static RawClient tcp(std::uint16_t port, std::uint32_t host = 0x7F000001);
  // Opens the slave and puts the line into raw mode, as a real host must.
  static RawClient pty(const std::string& path);

  RawClient(RawClient&& other) noexcept;
  RawClient& operator=(RawClient&&) = delete;
  ~RawClient();

  void send(std::span<const std::uint8_t> bytes);
  // Up to `count` bytes: fewer when the peer closes or `timeout` passes first.
  std::vector<std::uint8_t> read_bytes(std::size_t count, std::chrono::milliseconds timeout = kWait);
  // The next reply frame; nothing when the peer closes or `timeout` passes first.
  std::optional<ParsedFrame> read_reply(std::chrono::milliseconds timeout = kWait);
  // Everything until the peer closes; nothing more once `timeout` passes (eof then false).
  std::vector<std::uint8_t> read_to_eof(bool& eof, std::chrono::milliseconds timeout = kWait);

  std::optional<ParsedFrame> exchange(std::span<const std::uint8_t> command) {
    send(command);
    return read_reply();
  }

  int fd() const { return fd_; }

 private:
  explicit RawClient(int fd) : fd_(fd) {}
  // One read() of what is there once `deadline` allows; empty on time-out, eof set on close.
  std::vector<std::uint8_t> read_some(std::chrono::steady_clock::time_point deadline, bool& eof);

  int fd_ = -1;
  FrameParser parser_{kReplyHeader};
  std::deque<ParsedFrame> frames_;
};

}  // namespace quennet::sim::test
