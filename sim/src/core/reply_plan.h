// Turns the model's reply and the fault that applies into what goes on the wire and when.
#pragma once

#include <quennet/sim/fault.h>
#include <quennet/sim/reader_model.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quennet::sim {

struct WirePlan {
  std::chrono::milliseconds delay{0};
  // Written one after another with `gap` between them; empty when nothing is sent.
  std::vector<std::vector<std::uint8_t>> pieces;
  std::chrono::milliseconds gap{0};
  // Drop the connection once the pieces are out.
  bool close = false;
};

WirePlan plan_reply(std::uint8_t address, const std::optional<Reply>& reply, const Fault& fault);

// What a host whose line runs at another speed than the reader's gets back for `frame`: each
// byte b as 0x80 | b >> 1, the byte as a receiver one bit out of step samples it (the stop
// bit's 1 shifted in at the top). No such byte is a reply header (0x0B), so no frame, valid or
// not, can be found in them.
WirePlan plan_misheard(std::span<const std::uint8_t> frame);

}  // namespace quennet::sim
