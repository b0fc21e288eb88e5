/*
 * Turns each received frame into a plan of what to send back, and keeps the state this depends on.
 * A frame is traced and recorded first, then filtered by line speed and address, run on the model,
 * and its reply shaped by the fault in force. Faults, record and trace sink each have a mutex of
 * their own, and respond holds none of them while the model runs.
 */
#include "reader_core.h"

#include <cstdio>
#include <string>

namespace quennet::sim {
namespace {

std::string hex_line(std::string_view prefix, std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line(prefix);
  for (std::uint8_t b : bytes) {
    line += ' ';
    line += kDigits[b >> 4];
    line += kDigits[b & 0x0F];
  }
  return line;
}

}  // namespace

void ReaderCore::set_fault(std::optional<std::uint8_t> command, Fault fault) {
  std::lock_guard lock(fault_mutex_);
  auto& slot = command ? command_faults_[*command] : all_fault_;
  slot = FaultState{std::move(fault), 0};
}

void ReaderCore::clear_faults() {
  std::lock_guard lock(fault_mutex_);
  all_fault_.reset();
  for (auto& slot : command_faults_) slot.reset();
}

Fault ReaderCore::fault_for(std::uint8_t command) {
  std::lock_guard lock(fault_mutex_);
  // A command's own fault replaces the general one entirely; the two are not merged.
  std::optional<FaultState>& slot = command_faults_[command] ? command_faults_[command] : all_fault_;
  if (!slot) return {};
  Fault fault = slot->fault;
  if (fault.silent_after) {
    // With silent_after 2, two calls raise the count to 2 and the third turns silent. Commands
    // falling back to the general fault share its count.
    if (slot->answered >= *fault.silent_after) {
      fault.silent = true;
    } else {
      ++slot->answered;
    }
  }
  return fault;
}

void ReaderCore::set_trace_sink(TraceSink sink) {
  std::lock_guard lock(trace_mutex_);
  trace_ = std::move(sink);
}

void ReaderCore::emit_trace(std::string_view prefix, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(trace_mutex_);
  // Called under the lock, which keeps lines from overlapping; the sink must not call
  // set_trace_sink itself.
  if (trace_) trace_(hex_line(prefix, bytes));
}

void ReaderCore::trace_sent(std::span<const std::uint8_t> bytes) { emit_trace("tx", bytes); }

void ReaderCore::record(const std::vector<std::uint8_t>& frame) {
  {
    std::lock_guard lock(record_mutex_);
    if (received_.size() == kRecordedFrames) received_.pop_front();
    received_.push_back(frame);
    ++received_count_;
  }
  record_changed_.notify_all();
}

void ReaderCore::set_address(std::optional<std::uint8_t> address) {
  address_ = address ? int{*address} : kAnyAddress;
}

WirePlan ReaderCore::respond(const ParsedFrame& frame, bool understood) {
  emit_trace("rx", frame.bytes);
  record(frame.bytes);
  if (!understood) return plan_misheard(frame.bytes);
  // Read once, so a concurrent set_address cannot split the check from the reply.
  const int own = address_;
  // A reader on a shared line keeps quiet about frames to the others.
  if (own != kAnyAddress && frame.address() != own && frame.address() != kBroadcastAddress) return {};
  const std::optional<Reply> reply =
      frame.checksum_ok ? model_.execute(frame.code(), frame.data()) : Reply{kStatusBadChecksum, {}};
  if (!reply) return {};
  const auto address = own == kAnyAddress ? frame.address() : static_cast<std::uint8_t>(own);
  // Reached only when there is a reply, so unanswered frames do not use up a silent-after count.
  return plan_reply(address, reply, fault_for(frame.code()));
}

std::vector<std::vector<std::uint8_t>> ReaderCore::received_frames() const {
  std::lock_guard lock(record_mutex_);
  return {received_.begin(), received_.end()};
}

bool ReaderCore::wait_for_frames(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(record_mutex_);
  // Compares the running count, as the deque stops growing at kRecordedFrames.
  return record_changed_.wait_for(lock, timeout, [&] { return received_count_ >= count; });
}

void ReaderCore::clear_received() {
  std::lock_guard lock(record_mutex_);
  received_.clear();
  received_count_ = 0;
}

bool ReaderCore::full(std::size_t connected) {
  if (connected < kMaxTcpClients) return false;
  // The atomic exchange lets just one caller print the message.
  if (!full_told_.exchange(true))
    std::fprintf(stderr,
                 "quennet-sim: %zu TCP clients connected, the most it serves at once: a newcomer takes the "
                 "place of the one idle longest, or is closed at once while none is idle\n",
                 kMaxTcpClients);
  return true;
}

}  // namespace quennet::sim
