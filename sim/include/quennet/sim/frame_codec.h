// The simulator's own view of the wire: checksum, frame encoder and a streaming frame parser.
// It deliberately shares nothing with the library's frame code, so a bug in one shows up
// against the other instead of hiding.
//
// Frame layout, both directions: [header, address, L, code, data..., checksum] where L counts
// the bytes after itself (so a frame is L + 3 bytes, at least 5) and the 8-bit sum of every byte,
// checksum included, is 0. Commands start with 0x0A and carry the command code; replies start
// with 0x0B and carry the status (0 = done).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quennet::sim {

inline constexpr std::uint8_t kCommandHeader = 0x0A;
inline constexpr std::uint8_t kReplyHeader = 0x0B;
// Every reader on the line takes a frame sent to this address as its own.
inline constexpr std::uint8_t kBroadcastAddress = 0xFF;
inline constexpr std::size_t kMinFrameSize = 5;
inline constexpr std::size_t kMaxFrameSize = 255 + 3;
// Payload room of one frame: L is one byte and already counts the code and the checksum.
inline constexpr std::size_t kMaxFrameData = 255 - 2;

// The byte that, appended to `bytes`, makes the 8-bit sum of the whole zero.
std::uint8_t checksum(std::span<const std::uint8_t> bytes);

// True when the 8-bit sum of `frame` (checksum included) is zero.
bool checksum_ok(std::span<const std::uint8_t> frame);

// Builds [header, address, L, code, data..., checksum]. Throws std::length_error when `data`
// exceeds kMaxFrameData.
std::vector<std::uint8_t> encode_frame(std::uint8_t header, std::uint8_t address, std::uint8_t code,
                                       std::span<const std::uint8_t> data = {});

inline std::vector<std::uint8_t> encode_command(std::uint8_t address, std::uint8_t command,
                                                std::span<const std::uint8_t> data = {}) {
  return encode_frame(kCommandHeader, address, command, data);
}

inline std::vector<std::uint8_t> encode_reply(std::uint8_t address, std::uint8_t status,
                                              std::span<const std::uint8_t> data = {}) {
  return encode_frame(kReplyHeader, address, status, data);
}

// One length-complete frame as it came off the wire. The checksum is reported, not enforced:
// the caller decides what a corrupt frame means.
struct ParsedFrame {
  std::vector<std::uint8_t> bytes;
  bool checksum_ok = false;

  std::uint8_t address() const { return bytes[1]; }
  // Command code in a command frame, status in a reply frame.
  std::uint8_t code() const { return bytes[3]; }
  std::span<const std::uint8_t> data() const {
    return std::span<const std::uint8_t>(bytes).subspan(4, bytes.size() - kMinFrameSize);
  }
};

// Streaming parser for one direction. Bytes before a header are skipped; a header followed by a
// length below 2 is skipped too (no frame is that short) and the search resumes at the next
// byte. Once the length is read, the frame is taken whole, whatever its checksum: that is how
// the reader's firmware frames its input.
class FrameParser {
 public:
  explicit FrameParser(std::uint8_t header = kCommandHeader) : header_(header) {}

  // Appends `bytes` and returns every frame they complete, in order.
  std::vector<ParsedFrame> feed(std::span<const std::uint8_t> bytes);

  // Bytes held towards a frame not yet complete.
  std::size_t pending() const { return buffer_.size(); }
  // Bytes thrown away while looking for a header, since construction.
  std::size_t skipped() const { return skipped_; }

  void reset() { buffer_.clear(); }

 private:
  std::uint8_t header_;
  std::vector<std::uint8_t> buffer_;
  std::size_t skipped_ = 0;
};

}  // namespace quennet::sim
