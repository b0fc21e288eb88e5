// Kept apart from posix_serial.cpp: the kernel's termios2 header clashes with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "posix_serial_rate.h"

namespace quennet::os::posix {
namespace {

// Turns a baud rate into a termios speed constant by table look-up, or programs it as a plain
// number through termios2. serial_configure() asks standard_speed() first and calls
// set_custom_speed() only when that gives 0, after tcsetattr(), since the custom call reads the
// device's settings back and changes only the speed.
struct Rate {
  int baud;
  speed_t constant;
};

constexpr Rate kStandardRates[] = {
    {50, B50},         {75, B75},           {110, B110},         {134, B134},
    {150, B150},       {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},     {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

unsigned standard_speed(int baud) {
  for (const Rate& rate : kStandardRates)
    if (rate.baud == baud) return rate.constant;
  // B0, whose value is 0, has no row, so 0 can only mean "not listed".
  return 0;
}

bool set_custom_speed(int fd, int baud) {
  termios2 settings{};
  if (::ioctl(fd, TCGETS2, &settings) != 0) return false;
  // Both speed fields, output and the input copy IBSHIFT higher, are emptied first; leftover bits
  // of the old rate would mix with BOTHER, which makes the kernel read c_ispeed and c_ospeed as
  // numbers.
  settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  settings.c_ispeed = static_cast<speed_t>(baud);
  settings.c_ospeed = static_cast<speed_t>(baud);
  return ::ioctl(fd, TCSETS2, &settings) == 0;
}

}  // namespace quennet::os::posix
