/*
 * Builds command frames and checks replies by one rule: all bytes, checksum included, add up to 0
 * modulo 256. A composed frame keeps that rule only after fill_checksum has replaced its final 0.
 */
#include "frame.h"

#include <algorithm>
#include <cassert>

namespace quennet::frame {

std::uint8_t checksum_of(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  // For 0x0A, 0x01, 0x02, 0x22 the sum is 0x2F and the result 0xD1.
  return static_cast<std::uint8_t>(~sum + 1);
}

void fill_checksum(std::span<std::uint8_t> frame) {
  assert(!frame.empty());
  frame.back() = checksum_of(frame.first(frame.size() - 1));
}

std::size_t compose(std::span<std::uint8_t> out, std::uint8_t reader_addr, std::uint8_t code,
                    std::span<const std::uint8_t> data) {
  const std::size_t size = data.size() + kMinFrameSize;
  assert(size <= out.size() && size <= kMaxFrameSize);
  out[kHeaderAt] = kCommandHeader;
  out[kAddressAt] = reader_addr;
  out[kLengthAt] = static_cast<std::uint8_t>(size - kReplyHeadSize);
  out[kCodeAt] = code;
  std::copy(data.begin(), data.end(), out.begin() + kDataAt);
  out[size - 1] = 0;
  return size;
}

int validate_reply(ConstReplyBuffer reply) {
  // Length 0 gives index 2, length 255 gives 257, both inside the buffer.
  const std::size_t checksum_at = reply_size(reply[kLengthAt]) - 1;
  return checksum_of(reply.first(checksum_at)) == reply[checksum_at] ? QUENNET_OK
                                                                     : QUENNET_ERR_CHECKSUM;
}

}  // namespace quennet::frame
