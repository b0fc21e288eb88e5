// The frames a relay saw, cut out of the byte stream for showing: the trace on standard
// error and the dry run's listing.
#pragma once

#include "render/shown_text.h"

#include <frame.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace quennet::cli {

// Cuts one direction's bytes into frames by their header and length bytes, the way a reader
// frames its input. Bytes before a header come out as stray; the rest of a frame that never
// completed comes out as incomplete when flush() is called.
class FrameSplitter {
 public:
  enum class Kind { Frame, Stray, Incomplete };
  struct Piece {
    Kind kind;
    std::vector<std::uint8_t> bytes;
  };

  explicit FrameSplitter(std::uint8_t header) : header_(header) {}
  std::vector<Piece> feed(std::span<const std::uint8_t> bytes);
  std::vector<Piece> flush();

 private:
  std::uint8_t header_;
  std::vector<std::uint8_t> pending_;
};

// One trace line on standard error per frame, from any thread:
//   trace +0.005123 NAME sent 0A FF 02 22 D3
//   trace +0.007410 NAME received 0B FF 04 00 01 02 EF
// The time is in seconds since the program started.
class TraceLog {
 public:
  explicit TraceLog(const std::string& name) : name_(shown_text(name)) {}
  void sent(std::span<const std::uint8_t> bytes);
  void received(std::span<const std::uint8_t> bytes);
  // Whatever is left of a frame in either direction, then a note that the reader closed.
  void far_closed();
  void finish();

 private:
  void write(const std::string& direction, const std::vector<FrameSplitter::Piece>& pieces);

  std::string name_;
  FrameSplitter to_reader_{frame::kCommandHeader};
  FrameSplitter from_reader_{frame::kReplyHeader};
};

}  // namespace quennet::cli
