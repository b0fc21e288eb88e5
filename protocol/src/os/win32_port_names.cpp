// Port names on Windows: "COMn" is the device "\\.\COMn", which reaches every port number
// (the short form alone stops at COM9); "\\.\COMn" and any other device name pass as given.
#include "os.h"

#include <cstdio>
#include <cstring>

namespace quennet::os {
namespace {

bool is_com_name(const char* name) {
  if (_strnicmp(name, "COM", 3) != 0 || name[3] < '1' || name[3] > '9') return false;
  for (const char* digit = name + 4; *digit != '\0'; ++digit)
    if (*digit < '0' || *digit > '9') return false;
  return true;
}

bool fits(int written, std::size_t size) { return written >= 0 && static_cast<std::size_t>(written) < size; }

}  // namespace

bool resolve_port_name(const char* name, char* path, std::size_t path_size) {
  const char* format = is_com_name(name) ? "\\\\.\\%s" : "%s";
  return fits(std::snprintf(path, path_size, format, name), path_size);
}

}  // namespace quennet::os
