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

std::string serial_ports_text(const Json& ports) {
  std::string text;
  for (const Json& port : ports["ports"])
    text += port["name"].get<std::string>() + " " + port["device"].get<std::string>() + "\n";
  return text;
}

}  // namespace quennet::cli
