// The serial ports on POSIX, numbered as posix_port_names.cpp maps COM names to devices:
//   1. every entry of the user's ports folder whose name is longer than "com" and starts with
//      it (any case) and that leads to a terminal device, by the number its name goes on with
//      ("com4" is 4; a name without a number, "comX", is 0), in name order;
//   2. then the kernel's serial devices that are present (a ttyS without a UART is not), by
//      the number the mapping gives them, unless an entry of the folder takes that number.
// A terminal device is a character device whose number the kernel's table of tty drivers
// claims; a plain file, /dev/null or a dangling link is none. Nothing is opened (opening a
// port can switch its modem lines), so a port in use is listed too.
#include "posix_port_list.h"

#include "posix_port_names.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>

namespace quennet::os::posix {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kComPrefix = "com";

// The device numbers of one tty driver: a major and a range of minors.
struct TtyNumbers {
  unsigned major;
  unsigned first_minor;
  unsigned last_minor;
};

// Each line of the table: name, default node, major, minor or minor range, type.
std::vector<TtyNumbers> read_tty_drivers(const fs::path& table) {
  std::vector<TtyNumbers> drivers;
  std::ifstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, node, minors;
    unsigned major = 0;
    if (!(fields >> name >> node >> major >> minors)) continue;
    const std::size_t dash = minors.find('-');
    const unsigned long first = std::strtoul(minors.c_str(), nullptr, 10);
    const unsigned long last = dash == std::string::npos ? first : std::strtoul(minors.c_str() + dash + 1, nullptr, 10);
    drivers.push_back({major, static_cast<unsigned>(first), static_cast<unsigned>(last)});
  }
  return drivers;
}

bool leads_to_terminal(const fs::path& path, const std::vector<TtyNumbers>& drivers) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  const unsigned major = ::major(info.st_rdev);
  const unsigned minor = ::minor(info.st_rdev);
  return std::any_of(drivers.begin(), drivers.end(), [&](const TtyNumbers& driver) {
    return driver.major == major && minor >= driver.first_minor && minor <= driver.last_minor;
  });
}

std::string device_of(const fs::path& entry) {
  std::error_code error;
  const fs::path target = fs::canonical(entry, error);
  return error ? entry.string() : target.string();
}

// An 8250 port the kernel set up without finding a UART reports type 0.
bool is_phantom_uart(const PortPlaces& places, const std::string& name) {
  std::ifstream type(places.sys_tty_dir / name / "type");
  int value = -1;
  return type >> value && value == 0;
}

// The number a folder entry's name goes on with after "com": optional white space and sign,
// then decimal digits up to the first other character; 0 without any; held to a signed 32-bit
// number, which the list keeps unsigned.
std::uint32_t number_after_prefix(const std::string& name) {
  const long number = std::strtol(name.c_str() + kComPrefix.size(), nullptr, 10);
  const long held = std::clamp<long>(number, INT32_MIN, INT32_MAX);
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(held));
}

void list_user_folder(const PortPlaces& places, const std::vector<TtyNumbers>& drivers,
                      std::vector<PortFound>& list) {
  std::error_code error;
  std::vector<fs::path> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(places.user_folder, error))
    entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    const std::string name = entry.filename().string();
    if (name.size() <= kComPrefix.size() || ::strncasecmp(name.c_str(), kComPrefix.data(), kComPrefix.size()) != 0)
      continue;
    if (!leads_to_terminal(entry, drivers)) continue;
    list.push_back({number_after_prefix(name), device_of(entry)});
  }
}

void list_kernel_devices(const PortPlaces& places, const std::vector<TtyNumbers>& drivers,
                         std::vector<PortFound>& list) {
  for (const KernelPortFamily& family : kernel_port_families()) {
    const std::string prefix = fs::path(family.device_prefix).filename().string();
    for (int k = 0; k < kKernelFamilySize; ++k) {
      const std::string name = prefix + std::to_string(k);
      const fs::path device = places.dev_dir / name;
      if (!leads_to_terminal(device, drivers) || (prefix == "ttyS" && is_phantom_uart(places, name))) continue;
      const int number = family.first_com + k;
      // Anything in the folder under that number takes it over, a dangling link included.
      std::error_code error;
      if (!places.user_folder.empty() &&
          fs::exists(fs::symlink_status(places.user_folder / ("com" + std::to_string(number)), error)))
        continue;
      list.push_back({static_cast<std::uint32_t>(number), device.string()});
    }
  }
}

}  // namespace

PortPlaces PortPlaces::system() {
  PortPlaces places{{}, "/dev", "/sys/class/tty", "/proc/tty/drivers"};
  char folder[kPortPathSize];
  if (user_ports_folder(folder, sizeof folder)) places.user_folder = folder;
  return places;
}

void list_serial_ports(const PortPlaces& places, std::vector<PortFound>& list) {
  const std::vector<TtyNumbers> drivers = read_tty_drivers(places.tty_drivers);
  if (!places.user_folder.empty()) list_user_folder(places, drivers, list);
  list_kernel_devices(places, drivers, list);
}

}  // namespace quennet::os::posix

namespace quennet::os {

void list_serial_ports(std::vector<PortFound>& list) { posix::list_serial_ports(posix::PortPlaces::system(), list); }

}  // namespace quennet::os
