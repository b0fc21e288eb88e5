// Where the reader keeps the settings the dialog reads and writes.
#pragma once

#include <array>
#include <cstdint>

namespace velmora {

// Parameter memory: the MAC address, then the destination address and port.
inline constexpr int kMacAddress = 176;
inline constexpr int kMacSize = 6;
inline constexpr int kDestinationAddress = 182;
inline constexpr int kDestinationSize = 6;  // 4 address bytes, then the port, low byte first

// The network settings block; value16 travels most significant byte first.
struct NetworkBlock {
  std::array<std::uint8_t, 4> ip;
  std::array<std::uint8_t, 4> mask;
  std::array<std::uint8_t, 4> gateway;
  std::array<std::uint8_t, 2> value16;
};

}  // namespace velmora
