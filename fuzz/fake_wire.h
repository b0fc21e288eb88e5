// The fake link under the fuzz targets: fake_os.cpp implements protocol/src/os/os.h over it,
// in place of the POSIX backend. Its reader answers with bytes the fuzzer chose, in pieces the
// fuzzer chose; nothing waits, sleeps or touches a device. One run at a time, one thread.
#pragma once

#include <quennet/quennet.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace quennet::fuzz {

// The one handle the fake link answers to; every other handle is a bug in the caller.
inline constexpr QuennetHandle kFakeHandle = 7;

struct WireScript {
  // What a read finds once the reader's bytes are used up.
  enum class End { TimedOut, HungUp, Failed };

  // The reader's bytes, in the order they arrive.
  std::span<const std::uint8_t> stream;
  // The most bytes one read hands out; on the serial link a gap then ends the read. 0: no limit.
  std::size_t chunk = 0;
  End end = End::TimedOut;
  // The write that fails, counted from 1; 0: none does.
  std::size_t failing_write = 0;
  // It moves too few bytes (serial) or none (TCP) instead of reporting an error.
  bool short_write = false;
};

// What the library did on the fake link since start_wire().
struct WireRecord {
  std::size_t writes = 0;
  // Stream bytes handed out, in all and before the last write: the last exchange received
  // stream[exchange_start, handed_out).
  std::size_t handed_out = 0;
  std::size_t exchange_start = 0;
  // A call made with a handle other than kFakeHandle.
  bool foreign_handle = false;
};

void start_wire(const WireScript& script);
const WireRecord& wire_record();

}  // namespace quennet::fuzz
