// The shape every command shares: compose a frame, choose the link, exchange, validate.
#pragma once

#include "command_codes.h"
#include "frame.h"

#include <array>

namespace quennet::command {

// A command's reply buffer, zero-filled at its start.
struct Reply {
  std::array<std::uint8_t, frame::kReplyBufferSize> bytes{};

  std::uint8_t operator[](std::size_t at) const { return bytes[at]; }
  // The reply's data bytes as the length byte counts them (status and checksum excluded).
  std::size_t data_size() const {
    const std::uint8_t length = bytes[frame::kLengthAt];
    return length < 2 ? 0 : length - 2u;
  }
};

// The low byte of an int argument: what travels for a one-byte value.
constexpr std::uint8_t low_byte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

// Sends one command frame to reader `reader_addr` over the link the handles name, and checks
// the reply's checksum. `reply` is not cleared, so that a run of frames can share it.
// Returns QUENNET_OK, an exchange's result, QUENNET_ERR_CHECKSUM or QUENNET_ERR_LINK_CHOICE.
int transact(QuennetHandle hCom, QuennetHandle sock, int reader_addr, std::uint8_t code,
             std::span<const std::uint8_t> data, Reply& reply);

// A command whose reply carries nothing for the caller.
inline int send(QuennetHandle hCom, QuennetHandle sock, int reader_addr, std::uint8_t code,
                std::span<const std::uint8_t> data = {}) {
  Reply reply;
  return transact(hCom, sock, reader_addr, code, data, reply);
}

}  // namespace quennet::command
