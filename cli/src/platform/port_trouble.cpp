// Why a serial port would not open; see port_trouble.h.
#include "platform/port_trouble.h"

#include "platform/platform.h"

#include "os/os.h"

#include <quennet/quennet.h>

#include <cctype>
#include <filesystem>
#include <system_error>

namespace quennet::cli {
namespace {

// Turns the result of a failed open into an id, a clause and advice. port_trouble maps the name to
// a device path, settles the results that speak for themselves, and only for QUENNET_ERR_OPEN asks
// platform::device_state what stands at that path. Nothing is kept between calls, and the path is
// looked at after the open failed, so the answer describes the path as it is now.
constexpr const char* kListPorts = "quennet ports lists the serial ports of this machine.";

// "COMn" (any case): the library maps it; anything else is a device path.
bool is_com_name(const std::string& name) {
  // Only the character right after the prefix must be a digit: "com3" and "COM3x" pass, "COM" and
  // "COMX" do not.
  std::string upper;
  for (const char c : name.substr(0, 3)) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == "COM" && name.size() > 3 && std::isdigit(static_cast<unsigned char>(name[3]));
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The name as the user gave it, and where it led when that was somewhere else.
std::string shown(const std::string& name, const std::string& device) {
  return device == name ? name : name + " (" + device + ")";
}

PortTrouble missing(const std::string& name, const std::string& device) {
  const std::string folder = platform::user_ports_folder();
  // rfind with position 0 is a prefix test: the link advice is for a COMn name whose device lies
  // outside the user's link folder. COM3 then gets the link name com3 in that folder. With no such
  // folder, or a plain path, the general advice below applies.
  if (is_com_name(name) && !folder.empty() && device.rfind(folder, 0) != 0) {
    const std::string link = folder + "/" + lower(name);
    return {"port_missing", name + " leads to " + device + ", which does not exist, and there is no link " + link,
            std::string(kListPorts) + " To reach a device as " + name + ", link it: ln -s DEVICE " + link +
                " (the README's \"Serial port names\")."};
  }
  return {"port_missing", device + " does not exist",
          std::string(kListPorts) + " Check that the adapter is plugged in and the name is right."};
}

}  // namespace

std::string serial_device_path(const std::string& name) {
  char path[os::kPortPathSize];
  // `path` is read only after the mapping succeeded, as it holds nothing defined before that.
  return os::resolve_port_name(name.c_str(), path, sizeof path) ? std::string(path) : std::string();
}

PortTrouble port_trouble(const ReaderName& reader, int result) {
  const std::string& name = reader.device;
  const std::string device = serial_device_path(name);
  // This must come first, since the texts below quote the device path.
  if (device.empty()) return {"port_unknown", name + " names no serial device here", kListPorts};
  const std::string at = shown(name, device);
  if (result == QUENNET_ERR_GET_SETTINGS)
    return {"port_not_a_terminal", at + " is not a terminal, so it is no serial port",
            std::string(kListPorts) + " Name the reader's serial device."};
  if (result == QUENNET_ERR_SET_SETTINGS)
    return {"port_speed_refused", at + " refused the line settings at " + std::to_string(reader.baud) + " Bd",
            "Try a speed the adapter supports: serial:" + name + "@BAUD."};
  if (result != QUENNET_ERR_OPEN)
    return {"port_open_failed", at + ": " + Quennet_ResultText(result),
            std::string(kListPorts) + " Check that no other program holds the port."};
  switch (platform::device_state(device)) {
    case platform::DeviceState::Missing: return missing(name, device);
    case platform::DeviceState::BrokenLink: {
      // With an error code, read_symlink does not throw if the link has vanished since
      // device_state looked; the target is then empty.
      std::error_code error;
      const std::string target = std::filesystem::read_symlink(device, error).string();
      return {"port_link_broken", device + " is a link to " + target + ", which does not exist",
              std::string(kListPorts) + " Point the link at the device: ln -sf DEVICE " + device + "."};
    }
    case platform::DeviceState::NotDevice:
      return {"port_not_a_terminal", at + " is not a device, so it is no serial port",
              std::string(kListPorts) + " Name the reader's serial device."};
    case platform::DeviceState::NoPermission:
      return {"port_no_permission", "this user may not open " + at + " (permission denied)",
              "Add the user to the device's group (ls -l " + device + " names it, often dialout) and log in again."};
    // A conclusion by elimination: the device exists and this user may read and write it, yet the
    // open failed.
    case platform::DeviceState::Present:
      return {"port_busy", at + " is held by another program (a port is opened for exclusive use)",
              "Close the program that holds it (Velmora, a terminal program, another quennet); fuser -v " + device +
                  " names it."};
    // Windows answers Unknown for every path, so the text after the switch names both possible
    // causes.
    case platform::DeviceState::Unknown: break;
  }
  return {"port_open_failed", at + " does not exist or is held by another program",
          std::string(kListPorts) + " Check the name, and close any other program that holds the port."};
}

}  // namespace quennet::cli
