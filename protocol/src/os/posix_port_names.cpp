// Port names: "COMn" to a device path.
//
// The mapping, in this order:
//   1. a link the user made: ${XDG_CONFIG_HOME:-$HOME/.config}/quennet/ports/comN, pointing
//      at any device (it is opened through the link);
//   2. the kernel's serial devices by number: COM1..COM32 are /dev/ttyS0..ttyS31,
//      COM33..COM64 /dev/ttyUSB0..ttyUSB31, COM65..COM96 /dev/ttyACM0..ttyACM31.
// Any other name is a device path and is used as given.
#include "os.h"
#include "posix_port_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace quennet::os {

using posix::KernelPortFamily;
using posix::kKernelFamilySize;

namespace {

constexpr KernelPortFamily kKernelFamilies[] = {
    {1, "/dev/ttyS"},
    {33, "/dev/ttyUSB"},
    {65, "/dev/ttyACM"},
};

// The n of "COMn" or "\\.\COMn" (any case, n from 1 to 999), or 0.
int com_number(const char* name) {
  if (std::strncmp(name, "\\\\.\\", 4) == 0) name += 4;
  if (::strncasecmp(name, "COM", 3) != 0) return 0;
  name += 3;
  if (*name < '1' || *name > '9') return 0;
  int number = 0;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9' || number >= 100) return 0;
    number = number * 10 + (*name - '0');
  }
  return number;
}

bool fits(int written, std::size_t size) { return written >= 0 && static_cast<std::size_t>(written) < size; }

bool user_link(int number, char* path, std::size_t path_size) {
  char folder[kPortPathSize];
  if (!posix::user_ports_folder(folder, sizeof folder)) return false;
  struct stat info;
  return fits(std::snprintf(path, path_size, "%s/com%d", folder, number), path_size) && ::lstat(path, &info) == 0;
}

}  // namespace

bool posix::user_ports_folder(char* path, std::size_t path_size) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/')
    return fits(std::snprintf(path, path_size, "%s/quennet/ports", config), path_size);
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return false;
  return fits(std::snprintf(path, path_size, "%s/.config/quennet/ports", home), path_size);
}

std::span<const KernelPortFamily> posix::kernel_port_families() { return kKernelFamilies; }

bool resolve_port_name(const char* name, char* path, std::size_t path_size) {
  const int number = com_number(name);
  if (number == 0) return fits(std::snprintf(path, path_size, "%s", name), path_size);
  if (user_link(number, path, path_size)) return true;
  for (const KernelPortFamily& family : kKernelFamilies) {
    if (number >= family.first_com && number < family.first_com + kKernelFamilySize)
      return fits(std::snprintf(path, path_size, "%s%d", family.device_prefix, number - family.first_com),
                  path_size);
  }
  return false;
}

}  // namespace quennet::os
