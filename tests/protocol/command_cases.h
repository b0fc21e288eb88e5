// Every command export as a table row: how to call it, the frames it must send and, for a get,
// a reply and what the call must make of it. Shared by the command tests and the heap test.
#pragma once

#include <quennet/quennet.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

namespace quennet::testing_support {

using Bytes = std::vector<std::uint8_t>;

// Room for every out-parameter a command has, filled with a marker before each call so that
// bytes a call must not touch show.
struct Outputs {
  static constexpr unsigned char kMarker = 0xA5;
  static constexpr int kIntMarker = -0x5A5A5A5B;  // 0xA5A5A5A5

  Outputs() {
    bytes.fill(kMarker);
    ints.fill(kIntMarker);
    time = ReaderTime{kMarker, kMarker, kMarker, kMarker, kMarker, kMarker, kMarker};
  }
  bool untouched() const {
    const Outputs fresh;
    return bytes == fresh.bytes && ints == fresh.ints &&
           std::memcmp(&time, &fresh.time, sizeof time) == 0;
  }

  std::array<unsigned char, 16 * 255> bytes;
  std::array<int, 256> ints;
  ReaderTime time;
};

struct CommandCase {
  const char* name;
  int (*call)(QuennetHandle hCom, QuennetHandle sock, Outputs& out);
  Bytes frame;   // what the reader receives, checksum included
  Bytes reply;   // what the reader answers, checksum included
  // What a call that succeeded with `reply` must have written; null for commands whose reply
  // carries nothing for the caller (their outputs must stay untouched).
  void (*check)(const Outputs& out);
  // The data bytes the call decodes: a reply carrying fewer is refused. 0 for set commands.
  std::size_t decoded = 0;
};

inline void PrintTo(const CommandCase& row, std::ostream* out) { *out << row.name; }

// One row per export and per interesting reply; every command of the library appears.
const std::vector<CommandCase>& command_cases();

}  // namespace quennet::testing_support
