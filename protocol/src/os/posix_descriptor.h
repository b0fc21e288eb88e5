// Helpers shared by the POSIX backends.
#pragma once

#include "os.h"

#include <poll.h>

namespace quennet::os::posix {

// 0 means "no link" to every caller, so a descriptor that arrives as 0, 1 or 2 (the standard
// streams were closed) moves above them. Takes ownership of `fd`; returns -1 on failure.
int lift_descriptor(int fd);

// Milliseconds until `deadline` for poll(), rounded up so that a wait never ends early; 0 once
// the deadline has passed.
int poll_timeout_until(Clock::time_point deadline);

// poll() on one descriptor, retried on EINTR until `deadline`. Returns the revents (0 on
// time-out) or -1 on error.
int poll_one(int fd, short events, Clock::time_point deadline);

}  // namespace quennet::os::posix
