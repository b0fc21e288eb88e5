// One open link to one reader, held through the library's C++ face: the link to the reader
// (the far end) is a quennet::link, and the commands run on a quennet::reader.
//
// With tracing, the reader object never holds the reader's link itself: it gets the near end
// of a local relay (a stream socket pair adopted as a TCP link, a pseudo-terminal opened as a
// serial link standing in for the serial port; on Windows, which has no pseudo-terminals, a
// stream socket pair for the serial port too), and the relay passes every byte on to the link
// opened to the reader, writing each frame to standard error on the way. The exports stay as they are: no hook, no state, nothing in
// the environment. The library's own link rules (time-outs, discarding stale bytes, gathering
// split replies) still run on the near end; the relay adds only its copying.
//
// Without tracing, a single reader's link goes through the same relay, writing nothing: the
// relay keeps the bytes of the last reply, so that a refusal can name the reader's status byte
// and `raw` can show what came back even when the library did not take it.
//
// The dry run uses the same relay with no reader behind it: every command frame is recorded
// and answered at once with status 0 and zero data bytes, so commands of several frames run to
// their end without anything leaving the machine.
#pragma once

#include "input/reader_name.h"
#include "platform/platform.h"
#include "session/trace.h"

#include <quennet/reader.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quennet::cli {

// Direct: the library talks to the reader's link itself. Capture: through the relay, keeping
// the last reply. Trace: the same, writing every frame to standard error. DryRun: no reader.
enum class LinkMode { Direct, Capture, Trace, DryRun };

class ReaderLink {
 public:
  ReaderLink() = default;
  ~ReaderLink();
  ReaderLink(const ReaderLink&) = delete;
  ReaderLink& operator=(const ReaderLink&) = delete;

  // The library's result of opening the reader's link (QUENNET_OK in a dry run). On failure
  // nothing stays open. `label` names the reader in trace lines. The reader object's address
  // is the broadcast address until set.
  int open(const ReaderName& reader, LinkMode mode, const std::string& label);
  // Closes whatever is open; the trace's last lines are written by the time it returns.
  void close();

  // Whether the library's exports get the near end of a relay (every mode but Direct).
  bool relayed() const { return relayed_; }

  // The commands' way to the reader: over its link, or the near end of the relay.
  quennet::reader& reader() { return reader_; }

  // The command frames of a dry run, in order.
  std::vector<std::vector<std::uint8_t>> dry_run_frames() const;

  // Capture and Trace: the bytes the reader sent since the library last sent a frame (the
  // last reply as it came, whole or not); empty without a relay.
  std::vector<std::uint8_t> last_reply() const;

 private:
  int open_far(const ReaderName& reader);
  bool start_relay(const ReaderName& reader, LinkMode mode, const std::string& label);
  bool open_near_end(const ReaderName& reader, LinkMode mode, QuennetHandle& relay_end);
  platform::PumpHandlers relay_handlers(LinkMode mode, const std::string& label);

  bool relayed_ = false;
  // The reader's link while a relay stands between it and the reader object.
  quennet::link far_;
  // Over the reader's link (Direct), or over the near end of the relay.
  quennet::reader reader_{quennet::link()};
  std::unique_ptr<TraceLog> trace_;
  std::unique_ptr<FrameSplitter> dry_splitter_;
  std::vector<std::vector<std::uint8_t>> dry_frames_;
  mutable std::mutex reply_mutex_;
  std::vector<std::uint8_t> last_reply_;
  std::thread relay_;
};

// What opening the reader's link was, in words: "connecting to 192.0.2.10:100", "opening
// /dev/ttyUSB0 (a link to ...)".
std::string open_step(const ReaderName& reader);

}  // namespace quennet::cli
