// Kept apart from the front ends: the kernel's termios2 header clashes with <termios.h>. The
// termios2 form gives the speed in baud whether the host set a standard rate (cfsetspeed) or
// any other (termios2 with BOTHER).
#include "posix_line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace quennet::sim {

bool line_speed_is(int fd, std::uint32_t baud) {
  termios2 settings{};
  if (::ioctl(fd, TCGETS2, &settings) != 0) return false;
  return settings.c_ospeed == baud && (settings.c_ispeed == baud || settings.c_ispeed == 0);
}

}  // namespace quennet::sim
