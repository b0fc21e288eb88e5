// The reader's network settings block as C++ code handles it. Where parameter memory keeps the
// MAC address and the destination, and the sizes of the block's fields, are the library's facts
// (quennet.h); this header only gives them a shape.
#pragma once

#include <quennet/quennet.h>

#include <array>
#include <cstdint>

namespace quennet::values {

// The four fields of Config_GetIntrnetAccess / Config_SetIntrnetAccess; value16 travels most
// significant byte first.
struct NetworkBlock {
  std::array<std::uint8_t, QUENNET_IPV4_SIZE> ip;
  std::array<std::uint8_t, QUENNET_IPV4_SIZE> mask;
  std::array<std::uint8_t, QUENNET_IPV4_SIZE> gateway;
  std::array<std::uint8_t, QUENNET_VALUE16_SIZE> value16;
};

using MacBytes = std::array<std::uint8_t, QUENNET_PARAM_MAC_SIZE>;
using DestinationBytes = std::array<std::uint8_t, QUENNET_PARAM_DESTINATION_SIZE>;

}  // namespace quennet::values
