// The port listing as text; see ports_render.h.
#include "render/ports_render.h"

namespace quennet::cli {

std::string serial_ports_text(const Json& ports) {
  std::string text;
  for (const Json& port : ports["ports"])
    text += port["name"].get<std::string>() + " " + port["device"].get<std::string>() + "\n";
  return text;
}

}  // namespace quennet::cli
