// What the link tests share: byte buffers, frames, and a stopwatch for time-outs.
#pragma once

#include "frame.h"

#include <quennet/quennet.h>
#include <quennet/sim/simulator.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace quennet::testing_support {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A reply buffer as a command function holds it, filled with a marker so that untouched
// bytes show.
struct ReplyBuffer {
  explicit ReplyBuffer(std::uint8_t fill = 0) { bytes.fill(fill); }
  Bytes head(std::size_t n) const { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)); }
  unsigned char* data() { return bytes.data(); }
  std::array<std::uint8_t, frame::kReplyBufferSize> bytes;
};

// A command frame with a 0 in its checksum byte, ready for an exchange.
inline Bytes command(std::uint8_t code, Bytes data = {}, std::uint8_t reader_addr = 0xFF) {
  Bytes out(data.size() + frame::kMinFrameSize);
  frame::compose(out, reader_addr, code, data);
  return out;
}

inline const Bytes kVersionReply = {0x0B, 0xFF, 0x04, 0x00, 0x01, 0x02, 0xEF};

inline sim::Fault fault(void (*edit)(sim::Fault&)) {
  sim::Fault f;
  edit(f);
  return f;
}

// The exchanges of a link test through one of the two exchange exports, on the handle `link_`
// that the derived fixture opens (and names after its link).
template <int(QUENNET_CALL* SendAndRecv)(QuennetHandle, unsigned char*, unsigned char*, int)>
class LinkExchange : public testing::Test {
 protected:
  // The frame is passed as the library sees it: the exchange writes its checksum.
  int exchange(Bytes& frame, ReplyBuffer& reply) {
    return SendAndRecv(link_, frame.data(), reply.data(), static_cast<int>(frame.size()));
  }
  int exchange(Bytes&& frame, ReplyBuffer& reply) { return exchange(frame, reply); }
  int exchange(Bytes&& frame) {
    ReplyBuffer reply;
    return exchange(frame, reply);
  }
  // The version exchange that shows the link is in step: its own reply, whole.
  void expect_version_reply() {
    ReplyBuffer reply;
    ASSERT_EQ(exchange(command(0x22), reply), QUENNET_OK);
    EXPECT_EQ(reply.head(7), kVersionReply);
  }

  QuennetHandle link_ = 0;
};

class Stopwatch {
 public:
  Clock::duration elapsed() const { return Clock::now() - start_; }

 private:
  Clock::time_point start_ = Clock::now();
};

}  // namespace quennet::testing_support
