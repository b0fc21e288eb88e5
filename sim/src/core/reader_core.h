// The simulated reader without a wire: the model, the faults in force, the record of frames
// received, the trace, and what to send for each frame. Portable; the front ends (TCP and pty
// in os/) read frames, hand them here and carry the plans out.
#pragma once

#include <quennet/sim/fault.h>
#include <quennet/sim/frame_codec.h>
#include <quennet/sim/reader_model.h>
#include <quennet/sim/simulator.h>

#include "reply_plan.h"

#include <array>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace quennet::sim {

// Like the reader's inter-byte time-out: a frame started and then left idle this long is
// dropped by every front end, so a truncated frame cannot swallow the next client's first frame.
inline constexpr std::chrono::milliseconds kPartialFrameIdle{1000};

class ReaderCore {
 public:
  ReaderModel& model() { return model_; }
  const ReaderModel& model() const { return model_; }

  // `command` empty: every command. Setting a fault restarts its silent-after count.
  void set_fault(std::optional<std::uint8_t> command, Fault fault);
  void clear_faults();

  void set_trace_sink(TraceSink sink);
  // Traces bytes that go out now.
  void trace_sent(std::span<const std::uint8_t> bytes);

  // The reader's own address; empty: it answers every frame with the frame's address byte.
  void set_address(std::optional<std::uint8_t> address);

  // Records and traces `frame`, runs the model and plans the reply as the fault in force says.
  // A frame to another reader's address is recorded and traced only. A frame the reader could
  // not make out (`understood` false: the line runs at another speed) is not run either, and
  // what goes back is plan_misheard's. A plan with no pieces and no close sends nothing.
  WirePlan respond(const ParsedFrame& frame, bool understood = true);

  // Carries `plan` out over one wire: waits its delay, traces its bytes, sends its pieces with
  // the gap between them. `pause(duration)` is false when the front end stops first,
  // `write(bytes)` false when the wire failed. False when the wire must end: a stop, a failed
  // write, or a close fault on a wire that can be dropped (`droppable`).
  template <typename Pause, typename Write>
  bool carry_out(const WirePlan& plan, bool droppable, Pause&& pause, Write&& write) {
    if (plan.pieces.empty() && !plan.close) return true;
    if (!pause(plan.delay)) return false;
    std::vector<std::uint8_t> all;
    for (const auto& piece : plan.pieces) all.insert(all.end(), piece.begin(), piece.end());
    if (!all.empty()) trace_sent(all);
    for (std::size_t i = 0; i < plan.pieces.size(); ++i) {
      if (i > 0 && !pause(plan.gap)) return false;
      if (!write(std::span<const std::uint8_t>(plan.pieces[i]))) return false;
    }
    return !(plan.close && droppable);
  }

  std::vector<std::vector<std::uint8_t>> received_frames() const;
  bool wait_for_frames(std::size_t count, std::chrono::milliseconds timeout) const;
  void clear_received();

  // Whether a TCP front end with `connected` clients is at its cap, so that a newcomer must
  // take an idle client's place or be closed. The first time, says so on standard error.
  bool full(std::size_t connected);

  // How long a TCP client may wait on itself (no whole frame, no reply byte taken) before it
  // is closed; 0: never.
  void set_idle_close(std::chrono::milliseconds limit) { idle_close_ms_ = limit.count(); }
  std::chrono::milliseconds idle_close() const { return std::chrono::milliseconds(idle_close_ms_.load()); }

 private:
  struct FaultState {
    Fault fault;
    std::size_t answered = 0;
  };

  Fault fault_for(std::uint8_t command);
  void record(const std::vector<std::uint8_t>& frame);
  void emit_trace(std::string_view prefix, std::span<const std::uint8_t> bytes);

  ReaderModel model_;

  std::mutex fault_mutex_;
  std::optional<FaultState> all_fault_;
  std::array<std::optional<FaultState>, 256> command_faults_;

  mutable std::mutex record_mutex_;
  mutable std::condition_variable record_changed_;
  // The last kRecordedFrames frames, and how many arrived since the last clear: a long run
  // keeps a bounded record, and waits by count still see every frame.
  std::deque<std::vector<std::uint8_t>> received_;
  std::size_t received_count_ = 0;

  std::atomic<bool> full_told_{false};
  std::atomic<std::chrono::milliseconds::rep> idle_close_ms_{kIdleClose.count()};

  // The reader's own address, or kAnyAddress.
  static constexpr int kAnyAddress = -1;
  std::atomic<int> address_{kAnyAddress};

  std::mutex trace_mutex_;
  TraceSink trace_;
};

}  // namespace quennet::sim
