// Frame cutting and the trace lines; see trace.h.
#include "session/trace.h"

#include "input/typed_text.h"

#include <chrono>
#include <cstdio>

namespace quennet::cli {
namespace {

// Header, address and length, in either direction: what says how long the rest is.
constexpr std::size_t kHeadSize = frame::kLengthAt + 1;

// A steady clock keeps the trace times from jumping when the system time is changed.
const auto kStart = std::chrono::steady_clock::now();
// Shared by every TraceLog, so lines from readers running in parallel never mix within a line.
std::mutex g_stderr_mutex;

void write_line(const std::string& line) {
  const std::lock_guard lock(g_stderr_mutex);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

std::string elapsed() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - kStart).count();
  char text[32];
  std::snprintf(text, sizeof text, "+%.6f", seconds);
  return text;
}

}  // namespace

std::vector<FrameSplitter::Piece> FrameSplitter::feed(std::span<const std::uint8_t> bytes) {
  // Bytes are kept between calls, since a frame may arrive in parts. Given 0A FF 02, feed returns
  // nothing; when 22 D3 follows, the size is 3 + 2 = 5 and the whole frame comes out.
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  std::vector<Piece> pieces;
  while (!pending_.empty()) {
    if (pending_[0] != header_) {
      // Starts at 1 because the first byte is already known not to be a header. The run ends
      // before the next header byte, or takes everything pending if there is none.
      std::size_t stray = 1;
      while (stray < pending_.size() && pending_[stray] != header_) ++stray;
      pieces.push_back({Kind::Stray, {pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(stray)}});
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(stray));
      continue;
    }
    if (pending_.size() < kHeadSize) break;
    // The length byte counts what follows it, so a length of 4 makes a frame of 7 bytes. The check
    // above ensures that byte has arrived.
    const std::size_t size = kHeadSize + pending_[frame::kLengthAt];
    if (pending_.size() < size) break;
    pieces.push_back({Kind::Frame, {pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size)}});
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size));
  }
  return pieces;
}

std::vector<FrameSplitter::Piece> FrameSplitter::flush() {
  std::vector<Piece> pieces;
  if (!pending_.empty()) pieces.push_back({Kind::Incomplete, std::move(pending_)});
  // A moved-from vector has no guaranteed content; clearing it makes the next feed start empty.
  pending_.clear();
  return pieces;
}

void TraceLog::sent(std::span<const std::uint8_t> bytes) {
  // A new command means the library gave up on the rest of the last reply.
  write("received", from_reader_.flush());
  // Written after the flush, so the unfinished reply appears above the command that ended it.
  write("sent", to_reader_.feed(bytes));
}

void TraceLog::received(std::span<const std::uint8_t> bytes) { write("received", from_reader_.feed(bytes)); }

void TraceLog::far_closed() {
  // Leftover bytes are written first, which keeps the closing note as the last line.
  finish();
  write_line("trace " + elapsed() + " " + name_ + " closed by the reader\n");
}

void TraceLog::finish() {
  // Flushing empties both splitters, so calling this again without new bytes writes nothing.
  write("sent", to_reader_.flush());
  write("received", from_reader_.flush());
}

void TraceLog::write(const std::string& direction, const std::vector<FrameSplitter::Piece>& pieces) {
  // Without pieces no line appears, as when feed is still waiting for the rest of a frame.
  for (const FrameSplitter::Piece& piece : pieces) {
    const char* note = piece.kind == FrameSplitter::Kind::Stray        ? " (not a frame)"
                       : piece.kind == FrameSplitter::Kind::Incomplete ? " (incomplete)"
                                                                        : "";
    write_line("trace " + elapsed() + " " + name_ + " " + direction + note + " " +
               hex_text(piece.bytes.data(), piece.bytes.size(), true) + "\n");
  }
}

}  // namespace quennet::cli
