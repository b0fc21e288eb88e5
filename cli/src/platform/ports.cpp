// The serial port listing; see ports.h.
#include "platform/ports.h"

#include "os/os.h"

namespace quennet::cli {

Json serial_ports() {
  std::vector<os::PortFound> found;
  os::list_serial_ports(found);
  Json ports = Json::array();
  for (const os::PortFound& port : found) {
    // Named as the port list names them: the number as a signed decimal.
    ports.push_back({{"name", "COM" + std::to_string(static_cast<std::int32_t>(port.number))},
                     {"device", port.device}});
  }
  return Json{{"ports", ports}};
}

}  // namespace quennet::cli
