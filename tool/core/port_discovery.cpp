#include "port_discovery.h"

#include "conversions.h"
#include "os/os.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <strings.h>
#include <system_error>

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kComPrefix = "com";

bool leads_to_device(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::string device_of(const fs::path& entry) {
  std::error_code error;
  const fs::path target = fs::canonical(entry, error);
  return error ? entry.string() : target.string();
}

// An 8250 port the kernel set up without finding a UART reports type 0.
bool is_phantom_uart(const PortSources& sources, const std::string& name) {
  std::ifstream type(sources.sys_tty_dir / name / "type");
  int value = -1;
  return type >> value && value == 0;
}

void list_user_folder(const PortSources& sources, std::vector<PortFound>& list) {
  std::error_code error;
  std::vector<fs::path> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(sources.user_folder, error))
    entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    const std::string name = entry.filename().string();
    if (name.size() <= kComPrefix.size() || ::strncasecmp(name.c_str(), kComPrefix.data(), kComPrefix.size()) != 0)
      continue;
    if (!leads_to_device(entry)) continue;
    const auto number = static_cast<std::uint32_t>(DecimalTextToInt(std::string_view(name).substr(kComPrefix.size())));
    list.push_back({number, device_of(entry)});
  }
}

void list_kernel_devices(const PortSources& sources, std::vector<PortFound>& list) {
  for (const quennet::os::KernelPortFamily& family : quennet::os::kernel_port_families()) {
    const std::string prefix = fs::path(family.device_prefix).filename().string();
    for (int k = 0; k < quennet::os::kKernelFamilySize; ++k) {
      const std::string name = prefix + std::to_string(k);
      const fs::path device = sources.dev_dir / name;
      if (!leads_to_device(device) || (prefix == "ttyS" && is_phantom_uart(sources, name))) continue;
      const int number = family.first_com + k;
      // Anything in the folder under that number takes it over, a dangling link included.
      std::error_code error;
      if (!sources.user_folder.empty() &&
          fs::exists(fs::symlink_status(sources.user_folder / ("com" + std::to_string(number)), error)))
        continue;
      list.push_back({static_cast<std::uint32_t>(number), device.string()});
    }
  }
}

}  // namespace

PortSources PortSources::system() {
  PortSources sources{{}, "/dev", "/sys/class/tty"};
  char folder[PATH_MAX];
  if (quennet::os::user_ports_folder(folder, sizeof folder)) sources.user_folder = folder;
  return sources;
}

bool ProbeSerialPorts(std::vector<PortFound>& list, const PortSources& sources) {
  list.clear();
  if (!sources.user_folder.empty()) list_user_folder(sources, list);
  list_kernel_devices(sources, list);
  return true;
}

// The list keeps numbers unsigned; an entry shows its number as a signed one.
std::string PortEntryText(std::uint32_t number) { return "COM" + std::to_string(static_cast<std::int32_t>(number)); }

}  // namespace velmora
