// Baud rates: the standard speed constants, and any other integer rate for Linux devices.
#pragma once

namespace quennet::os::posix {

// The B-constant (speed_t) for `baud`, or 0 when it has none.
unsigned standard_speed(int baud);

// Sets input and output to `baud` on an open device that has no B-constant for it.
bool set_custom_speed(int fd, int baud);

}  // namespace quennet::os::posix
