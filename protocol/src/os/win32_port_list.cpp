// The serial ports of a Windows machine: the COM names among the system's device names, or,
// where the system keeps no such list, every COM number that a driver answers to.
#include "os.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quennet::os {
namespace {

constexpr DWORD kDeviceNamesSize = 65535;
constexpr std::uint32_t kLastProbedPort = 255;

bool nt_family() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const BOOL known = ::GetVersionExA(&version);
#pragma GCC diagnostic pop
  return known && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// "COM3" gives 3; a rest that does not begin with a number gives 0, as strtol reads it.
void list_device_names(std::vector<PortFound>& list) {
  const auto names = std::make_unique<char[]>(kDeviceNamesSize);
  if (::QueryDosDeviceA(nullptr, names.get(), kDeviceNamesSize) == 0) return;
  for (const char* name = names.get(); *name != '\0'; name += std::strlen(name) + 1) {
    if (std::strlen(name) <= 3 || _strnicmp(name, "COM", 3) != 0) continue;
    const long number = std::strtol(name + 3, nullptr, 10);
    char device[MAX_PATH] = "";
    ::QueryDosDeviceA(name, device, sizeof device);
    list.push_back({static_cast<std::uint32_t>(number), device});
  }
}

void probe_by_opening(std::vector<PortFound>& list) {
  for (std::uint32_t number = 1; number <= kLastProbedPort; ++number) {
    char path[16];
    std::snprintf(path, sizeof path, "\\\\.\\COM%u", static_cast<unsigned>(number));
    const HANDLE port = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port != INVALID_HANDLE_VALUE) {
      ::CloseHandle(port);
    } else {
      const DWORD error = ::GetLastError();
      if (error != ERROR_ACCESS_DENIED && error != ERROR_GEN_FAILURE) continue;
    }
    list.push_back({number, path});
  }
}

}  // namespace

void list_serial_ports(std::vector<PortFound>& list) {
  if (nt_family())
    list_device_names(list);
  else
    probe_by_opening(list);
}

}  // namespace quennet::os
