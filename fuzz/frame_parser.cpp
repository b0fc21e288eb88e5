// The simulator's streaming frame parser, fed arbitrary bytes in arbitrary pieces.
//
// Input layout:
//   [0]   bit 0: the header the parser looks for, 0 command (0x0A), 1 reply (0x0B)
//   [1]   the size of the pieces the bytes are fed in (0: all at once)
//   [2..] the bytes
// Checked: every frame is whole and as long as its length byte says, starts with the header
// and reports its checksum truly; every byte fed is skipped, in a frame or pending; and the
// pieces do not matter: feeding everything at once gives the same frames.
#include <quennet/sim/frame_codec.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using quennet::sim::FrameParser;
using quennet::sim::ParsedFrame;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "frame parser: %s\n", what);
  std::abort();
}

std::vector<std::vector<std::uint8_t>> feed(FrameParser& parser, std::span<const std::uint8_t> bytes,
                                            std::size_t piece, std::uint8_t header) {
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = piece == 0 ? bytes.size() : std::min(piece, bytes.size() - at);
    for (const ParsedFrame& frame : parser.feed(bytes.subspan(at, n))) {
      require(frame.bytes.size() >= quennet::sim::kMinFrameSize, "frame shorter than 5 bytes");
      require(frame.bytes.size() == frame.bytes[2] + 3u, "frame size differs from its length byte");
      require(frame.bytes[0] == header, "frame does not start with the header");
      require(frame.data().size() == frame.bytes.size() - quennet::sim::kMinFrameSize, "data size wrong");
      unsigned sum = 0;
      for (std::uint8_t b : frame.bytes) sum += b;
      require(frame.checksum_ok == ((sum & 0xFFu) == 0), "checksum reported wrongly");
      frames.push_back(frame.bytes);
    }
    at += n;
  }
  return frames;
}

}  // namespace

// The parser allocates a vector for every frame it cuts, and an input of short frames fed a
// byte at a time makes thousands of allocations. Under ASan's default quarantine (256 MB) each
// one lands on pages never touched before: the page faults held the target to a fraction of
// its speed, and the quarantine and allocator caches were its hundreds of MB of RSS. A small
// quarantine still catches a use after free within one input's run.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t header = (data[0] & 1) != 0 ? quennet::sim::kReplyHeader : quennet::sim::kCommandHeader;
  const std::span<const std::uint8_t> bytes(data + 2, size - 2);

  FrameParser pieces(header);
  const auto frames = feed(pieces, bytes, data[1], header);
  std::size_t in_frames = 0;
  for (const auto& frame : frames) in_frames += frame.size();
  require(pieces.skipped() + in_frames + pieces.pending() == bytes.size(), "bytes lost or counted twice");

  FrameParser whole(header);
  require(feed(whole, bytes, 0, header) == frames, "the pieces changed the frames");
  require(whole.skipped() == pieces.skipped() && whole.pending() == pieces.pending(),
          "the pieces changed what was skipped or kept");

  pieces.reset();
  require(pieces.pending() == 0, "reset kept bytes");
  return 0;
}
