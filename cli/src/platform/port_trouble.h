// Why a serial port would not open, in words a user can act on. The library says only which
// step failed (-3: the port could not be opened or is in use, -4: its settings could not be
// read, ...); what stands at the device's path tells the rest: nothing (an adapter unplugged,
// a COMn name with no link), a link to nothing, something that is no terminal, a device this
// user may not open, or one that another program holds.
#pragma once

#include "input/reader_name.h"

#include <string>

namespace quennet::cli {

struct PortTrouble {
  std::string id;      // stable, for JSON: "port_missing", "port_busy", ...
  std::string text;    // what is wrong, one clause: "/dev/ttyUSB0 does not exist"
  std::string advice;  // what to do about it, whole sentences
};

// The device path the library opens for a serial port name ("COM3" through the port mapping,
// a path as given); empty when the name maps to none.
std::string serial_device_path(const std::string& name);

// `result` is the library's result of opening `reader`'s serial port (not QUENNET_OK).
PortTrouble port_trouble(const ReaderName& reader, int result);

}  // namespace quennet::cli
