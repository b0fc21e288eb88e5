// The record of a settings write that stopped part way, as `settings set` reports it.
//
// The reader takes its parameter memory one byte per exchange, so a write cut off by a silent
// or failing reader leaves some bytes new and the rest as they were. The write goes out in
// units (the MAC and the destination byte by byte, the network block in one exchange); each
// unit keeps what it got through, so a failure can say what the reader now holds as far as
// known: the bytes it confirmed, the one it may or may not have taken, and those never sent.
#pragma once

#include "render/json.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quennet::cli {

struct WriteUnit {
  std::string name;                 // "mac", "network block", "destination"
  std::vector<std::uint8_t> bytes;  // what goes out
  bool bytewise = true;             // one exchange per byte; else one for the whole unit
  std::size_t confirmed = 0;        // bytes the reader confirmed
  bool done = false;                // the reader confirmed the whole unit
  bool stopped = false;             // the exchange after the confirmed bytes failed
};

struct PartialWriteRecord {
  // {"written", "unconfirmed", "not_sent": parts as "mac bytes 1-3 (11 22 33)", "mac byte 4
  // (44)" or "network block"; "reader_holds": per unit begun, its bytes with ?? where unknown,
  // or "as written" / "??" for a block}
  Json json;
  // The same in words, "written: ...; the reader now holds, as far as known (...): ...".
  std::string text;
};

// What `units`, sent in order, got through.
PartialWriteRecord partial_write_record(const std::vector<WriteUnit>& units);

}  // namespace quennet::cli
