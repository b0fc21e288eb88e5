// The serial ports the port list offers, as COM numbers.
//
// A port is listed when the port mapping takes its name to a device that exists:
//   1. every entry of the user's ports folder whose name is longer than "com" and starts with
//      it (any case) and that leads to an existing device, by the number its name goes on
//      with ("com4" is 4; a name without a number, "comX", is 0), in name order;
//   2. then the kernel's serial devices that are present (a ttyS without a UART is not), by
//      the number the mapping gives them, unless a link in the folder takes that number.
// Nothing is opened, so a port in use is listed too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora {

struct PortFound {
  std::uint32_t number;
  std::string device;  // what the entry leads to, for showing
};

// Where the ports are looked for; `system()` is the real machine.
struct PortSources {
  std::filesystem::path user_folder;  // empty: no folder
  std::filesystem::path dev_dir;
  std::filesystem::path sys_tty_dir;

  static PortSources system();
};

// Empties `list` and appends every port found; never fails.
bool ProbeSerialPorts(std::vector<PortFound>& list, const PortSources& sources = PortSources::system());

// "COM" and the number as a signed decimal: the port list's entry.
std::string PortEntryText(std::uint32_t number);

}  // namespace velmora
