// Checksum, encoder and streaming parser of the simulator's side of the wire.
#include <quennet/sim/frame_codec.h>

#include <algorithm>
#include <stdexcept>

namespace quennet::sim {

// The value that brings the sum of all bytes to 0 modulo 256. For 0A FF 02 22 the sum is 0x12D,
// its low byte 0x2D, and 0x100 - 0x2D gives D3.
std::uint8_t checksum(std::span<const std::uint8_t> bytes) {
  unsigned sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return static_cast<std::uint8_t>(0x100U - (sum & 0xFFU));
}

bool checksum_ok(std::span<const std::uint8_t> frame) {
  unsigned sum = 0;
  for (std::uint8_t b : frame) sum += b;
  // The size test matters for an empty span, whose sum is 0 as well.
  return frame.size() >= kMinFrameSize && (sum & 0xFFU) == 0;
}

std::vector<std::uint8_t> encode_frame(std::uint8_t header, std::uint8_t address, std::uint8_t code,
                                       std::span<const std::uint8_t> data) {
  if (data.size() > kMaxFrameData) throw std::length_error("frame data longer than 253 bytes");
  std::vector<std::uint8_t> frame;
  frame.reserve(data.size() + kMinFrameSize);
  frame.push_back(header);
  frame.push_back(address);
  // The length byte counts the code, the data and the checksum; the 253-byte limit on data keeps
  // it within 255.
  frame.push_back(static_cast<std::uint8_t>(data.size() + 2));
  frame.push_back(code);
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(checksum(frame));
  return frame;
}

std::vector<ParsedFrame> FrameParser::feed(std::span<const std::uint8_t> bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  std::vector<ParsedFrame> frames;
  std::size_t start = 0;
  for (;;) {
    auto header = std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(start), buffer_.end(), header_);
    skipped_ += static_cast<std::size_t>(header - buffer_.begin()) - start;
    start = static_cast<std::size_t>(header - buffer_.begin());
    // The length is the third byte; until it is there, the header stays buffered for the next
    // feed.
    if (buffer_.size() - start < 3) break;
    const std::size_t length = buffer_[start + 2];
    // Too short for a code and a checksum, so this was no real header. Only that one byte is
    // skipped, as the true header may be the very next one.
    if (length < 2) {
      ++skipped_;
      ++start;
      continue;
    }
    if (buffer_.size() - start < length + 3) break;
    const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(start);
    ParsedFrame frame;
    frame.bytes.assign(first, first + static_cast<std::ptrdiff_t>(length + 3));
    // A frame with a wrong checksum is still returned and consumed whole; the caller decides what
    // to do with it.
    frame.checksum_ok = checksum_ok(frame.bytes);
    frames.push_back(std::move(frame));
    start += length + 3;
  }
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
  return frames;
}

}  // namespace quennet::sim
