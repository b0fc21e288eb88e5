// The serial link: one command frame out, one reply frame read back in two stages.
#pragma once

#include "frame.h"
#include "os/os.h"

#include <chrono>

namespace quennet::serial {

using std::chrono::milliseconds;

// What a serial link's user decides about its timing: the pause before each exchange and the
// time-outs the port gets at opening, which every read and write of an exchange keeps.
struct Timing {
  milliseconds pause;
  os::SerialTimeouts timeouts;
};

// The library's: 5 ms pause; 50 ms a byte plus 500 ms for a read or write, 100 ms between bytes.
inline constexpr Timing kLibraryTiming{
    milliseconds{5}, {milliseconds{100}, milliseconds{50}, milliseconds{500}, milliseconds{50}, milliseconds{500}}};

// The driver queues each way.
inline constexpr std::size_t kQueueBytes = 1024;

// Fills the frame's checksum, discards the receive queue, writes the frame and reads the
// reply into `reply`; `frame` holds at least kMinFrameSize bytes; `timing` is the one the port
// was opened with. Returns QUENNET_OK, _ERR_SEND, _ERR_RECEIVE (also for another reader's
// reply than the one the frame addresses) or _ERR_REPLY. On a suspect port it first waits out
// what is left of the failure's window (recovery.h).
int exchange(QuennetHandle handle, std::span<std::uint8_t> frame, frame::ReplyBuffer reply, const Timing& timing);

// Leaves `handle` suspect from now on for `window` (recovery.h); when it cannot be remembered,
// drops what arrives for the window at once. The exchange does this itself after a time-out or
// a malformed reply; a command calls it when the reply, whole and well formed, was still not
// its own.
void suspect(QuennetHandle handle, milliseconds window);

// Opens `port_name` (a device path or a COM name), configures it and sets the time-outs of
// `timing`; the handle is stored into `*handle` as in Serial_OpenSeries. Returns QUENNET_OK,
// _ERR_OPEN, _ERR_GET_SETTINGS, _ERR_SET_SETTINGS or _ERR_SET_TIMEOUTS.
int open(QuennetHandle* handle, const char* port_name, int baud, const Timing& timing);

// Gives up exclusive use and closes the port; false when closing failed.
bool close(QuennetHandle handle);

}  // namespace quennet::serial
