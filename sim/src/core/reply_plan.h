// Turns the model's reply and the fault that applies into what goes on the wire and when.
#pragma once

#include <quennet/sim/fault.h>
#include <quennet/sim/reader_model.h>

#include <chrono>
#include <cstdint>
#include <optional>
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

}  // namespace quennet::sim
