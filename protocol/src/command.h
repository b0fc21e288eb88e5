// The shape every command shares: compose a frame, exchange it on a link, validate the reply.
// The link carries its own timing, so the same command runs with the library's time-outs from
// an export and with the field tool's from its serial commands.
#pragma once

#include "command_codes.h"
#include "frame.h"
#include "serial_link.h"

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

// The link a command runs on: which one, its handle, and for a serial link the timing the
// port was opened with.
struct Link {
  frame::Link kind;
  QuennetHandle handle;
  const serial::Timing* serial_timing;
};

// The link of an export's two handles (exactly one of them non-zero) with the library's timing.
constexpr Link library_link(QuennetHandle hCom, QuennetHandle sock) {
  const frame::Link kind = frame::choose_link(hCom, sock);
  return {kind, kind == frame::Link::Serial ? hCom : sock, &serial::kLibraryTiming};
}

// A serial link with a timing of its own; `timing` outlives the link.
constexpr Link serial_link(QuennetHandle hCom, const serial::Timing& timing) {
  return {frame::choose_link(hCom, 0), hCom, &timing};
}

// The low byte of an int argument: what travels for a one-byte value.
constexpr std::uint8_t low_byte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

// Sends one command frame to reader `reader_addr` over `link`, and checks the reply's
// checksum and that it carries at least `decoded` data bytes, the ones its caller takes from
// it: a shorter reply would hand the caller its checksum and the buffer's zeros as data.
// `reply` is not cleared, so that a run of frames can share it.
// Returns QUENNET_OK, an exchange's result, QUENNET_ERR_CHECKSUM, QUENNET_ERR_REPLY (too short)
// or QUENNET_ERR_LINK_CHOICE.
int transact(const Link& link, int reader_addr, std::uint8_t code, std::span<const std::uint8_t> data,
             Reply& reply, std::size_t decoded = 0);

inline int transact(QuennetHandle hCom, QuennetHandle sock, int reader_addr, std::uint8_t code,
                    std::span<const std::uint8_t> data, Reply& reply, std::size_t decoded = 0) {
  return transact(library_link(hCom, sock), reader_addr, code, data, reply, decoded);
}

// A command whose reply carries nothing for the caller.
inline int send(const Link& link, int reader_addr, std::uint8_t code, std::span<const std::uint8_t> data = {}) {
  Reply reply;
  return transact(link, reader_addr, code, data, reply);
}

inline int send(QuennetHandle hCom, QuennetHandle sock, int reader_addr, std::uint8_t code,
                std::span<const std::uint8_t> data = {}) {
  return send(library_link(hCom, sock), reader_addr, code, data);
}

}  // namespace quennet::command
