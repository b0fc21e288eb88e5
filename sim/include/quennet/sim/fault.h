// Fault injection: what the simulator does to a reply instead of, or on top of, answering
// cleanly. A fault applies to one command code or to every command; a fault set for a code
// replaces the every-command fault for that code. Frames the model never answers (0x3F) stay
// unanswered and untouched by faults.
//
// The fields combine in this order: silent_after, then silent; reply, or else status, replaces
// the model's reply; the frame is encoded and bad_checksum corrupts its last byte (never a
// canned reply's); garbage and extra wrap it; after delay, the bytes go out in `split` pieces
// with `gap` between them; close_after cuts them short. The model runs the command either way.
//
// Rule text (the --fault option and parse_fault_rule):
//   TARGET:ITEM[,ITEM...]   TARGET is `all` or a command code (0x22, 34)
//   silent                  send no reply
//   silent-after=K          answer the first K frames this fault sees, then send nothing
//   status=N                reply with status N and no data (checksum right)
//   reply=HEX               send exactly these bytes as the reply, checksum and all as given
//                           (e.g. 0BFF06001E1E1E1E78); not with status or bad-checksum
//   bad-checksum            reply with the checksum byte corrupted
//   delay=DUR               wait DUR before the reply
//   split=N                 send the reply in N pieces ...
//   gap=DUR                 ... with DUR between them
//   garbage=HEX             send these bytes before the reply (e.g. FF00)
//   extra=HEX               send these bytes after the reply
//   close                   close the connection instead of replying
//   close-after=K           send the first K bytes of the reply, then close
//   DUR is an integer with an optional unit: ms (the default) or s.
// Over the pty there is no connection to close: `close` and `close-after` send their bytes (if
// any) and then stay silent for that frame, and the terminal stays up.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quennet::sim {

struct Fault {
  bool silent = false;
  std::optional<std::size_t> silent_after;
  std::optional<std::uint8_t> status;
  // Sent in place of the encoded reply, byte for byte; status and bad_checksum are ignored.
  std::optional<std::vector<std::uint8_t>> reply;
  bool bad_checksum = false;
  std::chrono::milliseconds delay{0};
  std::size_t split = 1;
  std::chrono::milliseconds gap{0};
  std::vector<std::uint8_t> garbage;
  std::vector<std::uint8_t> extra;
  // 0 closes without sending anything.
  std::optional<std::size_t> close_after;

  bool operator==(const Fault&) const = default;
};

struct FaultRule {
  // Empty: every command.
  std::optional<std::uint8_t> command;
  Fault fault;
};

// Parses one rule as described above. Throws std::invalid_argument naming the bad part.
FaultRule parse_fault_rule(std::string_view text);

// A DUR as above (at most an hour); empty when `text` is none.
std::optional<std::chrono::milliseconds> parse_duration(std::string_view text);

}  // namespace quennet::sim
