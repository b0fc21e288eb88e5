// The shaping of the model's reply by the fault in force: the bytes, their timing, the close.
#include "reply_plan.h"

#include <quennet/sim/frame_codec.h>

#include <algorithm>

namespace quennet::sim {

// No reply from the model, or a silent fault, gives the default plan: no pieces, and no close even
// if close_after is set.
WirePlan plan_reply(std::uint8_t address, const std::optional<Reply>& reply, const Fault& fault) {
  WirePlan plan;
  if (!reply || fault.silent) return plan;

  std::vector<std::uint8_t> frame;
  if (fault.reply) {
    frame = *fault.reply;
  } else {
    frame = fault.status ? encode_reply(address, *fault.status) : encode_reply(address, reply->status, reply->data);
    // Any change to the checksum byte alone breaks the zero sum.
    if (fault.bad_checksum) frame.back() = static_cast<std::uint8_t>(frame.back() + 1);
  }

  std::vector<std::uint8_t> wire = fault.garbage;
  wire.insert(wire.end(), frame.begin(), frame.end());
  wire.insert(wire.end(), fault.extra.begin(), fault.extra.end());
  // The cut counts from the first byte on the wire, garbage included, and never lengthens it. With
  // 0 nothing is sent and the connection just closes.
  if (fault.close_after) {
    wire.resize(std::min(wire.size(), *fault.close_after));
    plan.close = true;
  }

  plan.delay = fault.delay;
  plan.gap = fault.gap;
  // Keeps the count between 1 and the number of bytes, so no piece is empty and the division below
  // is never by 0.
  const std::size_t pieces = std::clamp<std::size_t>(fault.split, 1, std::max<std::size_t>(wire.size(), 1));
  for (std::size_t i = 0, start = 0; i < pieces && start < wire.size(); ++i) {
    // Rounding down spreads the remainder: 7 bytes in 3 pieces end at 2, 4 and 7.
    const std::size_t end = wire.size() * (i + 1) / pieces;
    plan.pieces.emplace_back(wire.begin() + static_cast<std::ptrdiff_t>(start),
                             wire.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
  }
  return plan;
}

WirePlan plan_misheard(std::span<const std::uint8_t> frame) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(frame.size());
  for (const std::uint8_t b : frame) bytes.push_back(static_cast<std::uint8_t>(0x80U | (b >> 1U)));
  WirePlan plan;
  plan.pieces.push_back(std::move(bytes));
  return plan;
}

}  // namespace quennet::sim
