// Command and reply frames: layout, checksum, reply validation and the choice of link.
// Pure functions over bytes; nothing here touches a device.
#pragma once

#include <quennet/quennet.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace quennet::frame {

inline constexpr std::uint8_t kCommandHeader = 0x0A;
inline constexpr std::uint8_t kReplyHeader = 0x0B;
// The reader expects no reply to this command code.
inline constexpr std::uint8_t kNoReplyCode = 0x3F;
// A command to this address is for whichever reader hears it.
inline constexpr std::uint8_t kAnyReader = 255;

// Byte positions shared by both frames.
inline constexpr std::size_t kHeaderAt = 0;
inline constexpr std::size_t kAddressAt = 1;
inline constexpr std::size_t kLengthAt = 2;
inline constexpr std::size_t kCodeAt = 3;    // command code in a command frame
inline constexpr std::size_t kStatusAt = 3;  // status in a reply frame
inline constexpr std::size_t kDataAt = 4;

// Header, address and length: the part of a reply that says how long the rest is.
inline constexpr std::size_t kReplyHeadSize = 3;
inline constexpr std::size_t kMinFrameSize = 5;
// A reply's length byte counts at least its status and its checksum.
inline constexpr std::uint8_t kMinReplyLength = 2;
// A length byte of 255 plus the three bytes before it.
inline constexpr std::size_t kMaxFrameSize = 3 + 255;
inline constexpr std::size_t kReplyBufferSize = 1024;

using ReplyBuffer = std::span<std::uint8_t, kReplyBufferSize>;
using ConstReplyBuffer = std::span<const std::uint8_t, kReplyBufferSize>;

// The two's complement of the 8-bit sum of `bytes`: the byte that makes the sum 0.
std::uint8_t checksum_of(std::span<const std::uint8_t> bytes);

// Writes the checksum of bytes 0 .. n-2 into byte n-1. `frame` holds at least one byte.
void fill_checksum(std::span<std::uint8_t> frame);

// Composes 0x0A, reader address, length, code, data, 0 into `out` and returns the frame's size.
// `out` must hold data.size() + 5 bytes and data at most 253 bytes.
std::size_t compose(std::span<std::uint8_t> out, std::uint8_t reader_addr, std::uint8_t code,
                    std::span<const std::uint8_t> data = {});

// QUENNET_OK when bytes 0 .. L+2 of the reply add up to 0 modulo 256 (L = byte 2), else
// QUENNET_ERR_CHECKSUM. The length is compared with nothing; whose reply it is, the exchange
// has judged (answers).
int validate_reply(ConstReplyBuffer reply);

// Whether a reply carrying the address `replied` can answer a command sent to `asked`: only
// the addressed reader's can, any reader's when the command went to kAnyReader. On a line
// shared by several readers, another's reply is stray input, never the answer.
constexpr bool answers(std::uint8_t asked, std::uint8_t replied) { return asked == kAnyReader || replied == asked; }

// The size of the whole reply frame that a reply's length byte announces.
constexpr std::size_t reply_size(std::uint8_t length_byte) { return kReplyHeadSize + length_byte; }

// What an exchange needs of its caller: a frame of at least kMinFrameSize bytes and a reply
// buffer.
inline bool exchange_arguments_ok(const unsigned char* frame, const unsigned char* reply, int frame_len) {
  return frame != nullptr && reply != nullptr && frame_len >= static_cast<int>(kMinFrameSize);
}

enum class Link { Serial, Tcp, None };

// Exactly one of the two handles must be non-zero.
constexpr Link choose_link(QuennetHandle hCom, QuennetHandle sock) {
  if (hCom != 0 && sock == 0) return Link::Serial;
  if (hCom == 0 && sock != 0) return Link::Tcp;
  return Link::None;
}

}  // namespace quennet::frame
