// `quennet ports`' listing as text.
#pragma once

#include "render/json.h"

#include <string>

namespace quennet::cli {

// One port a line: "COM3 /dev/ttyS2", from serial_ports()' {"ports": [{"name", "device"}, ...]}.
std::string serial_ports_text(const Json& ports);

}  // namespace quennet::cli
