// Opening and closing a reader's link, with the trace or dry-run relay; see reader_link.h.
#include "session/reader_link.h"

#include "platform/platform.h"

#include <frame.h>

#include "os/os.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quennet::cli {
namespace {

// The dry run's reply: status 0 and zero data bytes enough for every decoding, counts
// included, to read 0; the longest reply a length byte can announce.
std::vector<std::uint8_t> dry_reply(const std::vector<std::uint8_t>& frame) {
  std::vector<std::uint8_t> reply(frame::kMaxFrameSize, 0);
  reply[frame::kHeaderAt] = frame::kReplyHeader;
  reply[frame::kAddressAt] = frame.size() > frame::kAddressAt ? frame[frame::kAddressAt] : 0xFF;
  reply[frame::kLengthAt] = static_cast<std::uint8_t>(reply.size() - frame::kReplyHeadSize);
  frame::fill_checksum(reply);
  return reply;
}

}  // namespace

// The device a serial name led to: "COM77" gives the device the library's port mapping names.
std::string open_step(const ReaderName& reader) {
  if (reader.kind == ReaderName::Kind::Tcp) return "connecting to " + reader.ip + ":" + std::to_string(reader.port);
  char path[os::kPortPathSize];
  if (!os::resolve_port_name(reader.device.c_str(), path, sizeof path))
    return "opening " + reader.device + ", which names no serial device here";
  std::string step = "opening " + std::string(path);
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(path, error);
  if (!error) step += " (a link to " + target.string() + ")";
  return step;
}

ReaderLink::~ReaderLink() { close(); }

int ReaderLink::open_far(const ReaderName& reader) {
  std::error_code error;
  if (reader.kind == ReaderName::Kind::Tcp) {
    far_ = quennet::tcp_link::connect(reader.ip, reader.port, error);
  } else {
    far_ = quennet::serial_link::open(reader.device, reader.baud, error);
  }
  return error.value();
}

int ReaderLink::open(const ReaderName& reader, LinkMode mode, const std::string& label) {
  if (mode != LinkMode::DryRun) {
    const int result = open_far(reader);
    if (result != QUENNET_OK) return result;
  }
  if (mode == LinkMode::Direct) {
    reader_ = quennet::reader(std::move(far_));
    return QUENNET_OK;
  }
  if (!start_relay(reader, mode, label)) {
    close();
    return QUENNET_ERR_OPEN;
  }
  relayed_ = true;
  return QUENNET_OK;
}

// The end the reader object gets: a stream socket adopted as a TCP link (TCP, a dry run, or
// serial without a pseudo-terminal) or a pseudo-terminal opened as a serial link. `relay_end`
// gets the other.
bool ReaderLink::open_near_end(const ReaderName& reader, LinkMode mode, QuennetHandle& relay_end) {
  const bool serial = reader.kind == ReaderName::Kind::Serial;
  if (mode == LinkMode::DryRun || !serial || !platform::has_pty()) {
    // A dry run sends nothing anywhere, so the TCP path stands in for both kinds: the frames
    // are the same on either link. So it does for a traced serial link where there is no
    // pseudo-terminal to relay through (Windows; see platform::has_pty).
    platform::StreamPair pair;
    if (!platform::make_stream_pair(pair)) return false;
    reader_ = quennet::reader(quennet::tcp_link::adopt(pair.library_end));
    relay_end = pair.relay_end;
    return true;
  }
  platform::PtyPair pty;
  if (!platform::make_pty(pty)) return false;
  std::error_code error;
  quennet::serial_link near = quennet::serial_link::open(pty.path, reader.baud, error);
  platform::close_spare(pty);
  if (error) {
    platform::close_relay_end(pty.relay_end);
    return false;
  }
  reader_ = quennet::reader(std::move(near));
  relay_end = pty.relay_end;
  return true;
}

// Trace and Capture keep the last reply (and trace every frame); a dry run answers each frame.
platform::PumpHandlers ReaderLink::relay_handlers(LinkMode mode, const std::string& label) {
  platform::PumpHandlers handlers;
  if (mode == LinkMode::Trace || mode == LinkMode::Capture) {
    if (mode == LinkMode::Trace) trace_ = std::make_unique<TraceLog>(label);
    handlers.on_near = [this](std::span<const std::uint8_t> bytes) {
      if (trace_) trace_->sent(bytes);
      const std::lock_guard lock(reply_mutex_);
      last_reply_.clear();
      return std::vector<std::uint8_t>{};
    };
    handlers.on_far = [this](std::span<const std::uint8_t> bytes) {
      if (trace_) trace_->received(bytes);
      // A reader that babbles must not grow the record without end: what a refusal or `raw`
      // shows of it fits in the first few frames' worth of bytes.
      constexpr std::size_t kKept = 4 * frame::kMaxFrameSize;
      const std::lock_guard lock(reply_mutex_);
      const std::size_t room = kKept - std::min(kKept, last_reply_.size());
      last_reply_.insert(last_reply_.end(), bytes.begin(), bytes.begin() + std::min(room, bytes.size()));
    };
    handlers.on_far_closed = [this] {
      if (trace_) trace_->far_closed();
    };
    return handlers;
  }
  dry_splitter_ = std::make_unique<FrameSplitter>(frame::kCommandHeader);
  handlers.on_near = [this](std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> replies;
    for (const FrameSplitter::Piece& piece : dry_splitter_->feed(bytes)) {
      dry_frames_.push_back(piece.bytes);
      if (piece.kind != FrameSplitter::Kind::Frame || piece.bytes.size() <= frame::kCodeAt ||
          piece.bytes[frame::kCodeAt] == frame::kNoReplyCode)
        continue;
      const std::vector<std::uint8_t> reply = dry_reply(piece.bytes);
      replies.insert(replies.end(), reply.begin(), reply.end());
    }
    return replies;
  };
  handlers.on_far = [](std::span<const std::uint8_t>) {};
  handlers.on_far_closed = [] {};
  return handlers;
}

bool ReaderLink::start_relay(const ReaderName& reader, LinkMode mode, const std::string& label) {
  QuennetHandle relay_end = 0;
  if (!open_near_end(reader, mode, relay_end)) return false;
  const platform::PumpHandlers handlers = relay_handlers(mode, label);
  // The relay ends before the far link closes (close()), so it may read it from its thread.
  relay_ = std::thread([this, relay_end, handlers] { platform::pump(relay_end, far_, handlers); });
  return true;
}

void ReaderLink::close() {
  // The near end first: the relay ends when the library's side closes. What a close returns
  // changes nothing the command did.
  std::error_code ignored;
  reader_.connection().close(ignored);
  if (relay_.joinable()) {
    relay_.join();
    if (trace_) trace_->finish();
  }
  relayed_ = false;
  far_.close(ignored);
}

std::vector<std::vector<std::uint8_t>> ReaderLink::dry_run_frames() const { return dry_frames_; }

std::vector<std::uint8_t> ReaderLink::last_reply() const {
  const std::lock_guard lock(reply_mutex_);
  return last_reply_;
}

}  // namespace quennet::cli
