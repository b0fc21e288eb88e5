/*
 * Keeps descriptors clear of 0 to 2 and waits on them against a fixed deadline, so interrupted
 * polls do not lengthen a wait.
 */
#include "posix_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace quennet::os {

void pause(milliseconds duration) { std::this_thread::sleep_for(duration); }

namespace posix {

int lift_descriptor(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  // Closed even when the duplication failed, so -1 leaves nothing open.
  close(fd);
  return lifted;
}

int poll_timeout_until(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // With 0.4 ms left this gives 1; a 0 would make poll_one spin.
  return static_cast<int>(std::chrono::ceil<milliseconds>(left).count());
}

int poll_one(int fd, short events, Clock::time_point deadline) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, poll_timeout_until(deadline));
    if (ready > 0) return entry.revents;
    if (ready == 0) {
      if (Clock::now() >= deadline) return 0;
      continue;
    }
    if (errno != EINTR) return -1;
  }
}

}  // namespace posix
}  // namespace quennet::os
