// `quennet ports`: the serial ports of this machine with the device behind each name, the
// listing the field tool's port list shows, from the library's OS layer.
#pragma once

#include "render/json.h"

namespace quennet::cli {

// {"ports": [{"name": "COM3", "device": "/dev/ttyS2"}, ...]} in the order found.
Json serial_ports();

}  // namespace quennet::cli
