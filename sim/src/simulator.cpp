// The simulator's members that only reach its reader core, the same behind every front end.
#include <quennet/sim/simulator.h>

#include <cstdio>
#include <stdexcept>

#include "core/reader_core.h"

namespace quennet::sim {

// Forwards each call to the reader core, adding only argument checks and a ready-made stderr trace
// sink.
ReaderModel& Simulator::model() { return core().model(); }
const ReaderModel& Simulator::model() const { return core().model(); }

void Simulator::set_fault(std::optional<std::uint8_t> command, Fault fault) {
  core().set_fault(command, std::move(fault));
}

void Simulator::clear_faults() { core().clear_faults(); }

void Simulator::set_address(std::optional<std::uint8_t> address) {
  // An empty optional compares unequal to the broadcast address, so it passes through to the core.
  if (address == kBroadcastAddress) throw std::invalid_argument("a reader's own address is 0..254");
  core().set_address(address);
}

void Simulator::set_idle_close(std::chrono::milliseconds limit) {
  // Zero is accepted; the front ends close idle clients only when the limit is above zero.
  if (limit.count() < 0) throw std::invalid_argument("a negative idle time");
  core().set_idle_close(limit);
}

// Either way the current sink is replaced, including one installed through set_trace_sink.
void Simulator::set_trace(bool enabled) {
  if (enabled) {
    set_trace_sink([](std::string_view line) {
      // A string_view need not end in a null byte, so the precision bounds what is printed.
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    });
  } else {
    set_trace_sink({});
  }
}

void Simulator::set_trace_sink(TraceSink sink) { core().set_trace_sink(std::move(sink)); }

std::vector<std::vector<std::uint8_t>> Simulator::received_frames() const { return core().received_frames(); }

bool Simulator::wait_for_frames(std::size_t count, std::chrono::milliseconds timeout) const {
  return core().wait_for_frames(count, timeout);
}

void Simulator::clear_received() { core().clear_received(); }

}  // namespace quennet::sim
