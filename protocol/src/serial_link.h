// The serial link: one command frame out, one reply frame read back in two stages.
#pragma once

#include "frame.h"

#include <chrono>

namespace quennet::serial {

using std::chrono::milliseconds;

// The pause before each exchange and the time-outs of its reads and writes. A read or write
// of N bytes may take per_byte x N + constant; a read also ends when `interval` passes
// between two bytes.
struct Timing {
  milliseconds pause;
  milliseconds per_byte;
  milliseconds constant;
  milliseconds interval;

  constexpr milliseconds total_for(std::size_t bytes) const {
    return per_byte * static_cast<milliseconds::rep>(bytes) + constant;
  }
};

inline constexpr Timing kLibraryTiming{milliseconds{5}, milliseconds{50}, milliseconds{500},
                                       milliseconds{100}};

// Fills the frame's checksum, discards the receive queue, writes the frame and reads the
// reply into `reply`; `frame` holds at least kMinFrameSize bytes. Returns QUENNET_OK,
// _ERR_SEND, _ERR_RECEIVE or _ERR_REPLY.
int exchange(QuennetHandle handle, std::span<std::uint8_t> frame, frame::ReplyBuffer reply,
             const Timing& timing = kLibraryTiming);

// Opens `port_name` (a device path or a COM name) and configures it; the handle is stored
// into `*handle` as in Serial_OpenSeries. Returns QUENNET_OK, _ERR_OPEN, _ERR_GET_SETTINGS or
// _ERR_SET_SETTINGS.
int open(QuennetHandle* handle, const char* port_name, int baud);

// Gives up exclusive use and closes the port; false when closing failed.
bool close(QuennetHandle handle);

}  // namespace quennet::serial
