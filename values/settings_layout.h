// The reader's settings as C++ code handles them: the network settings block, and every
// setting the field tool reads and writes. Where parameter memory keeps the MAC address and the
// destination, and the sizes of the fields, are the library's facts (quennet.h); this header
// only gives them a shape.
#pragma once

#include <quennet/quennet.h>

#include <array>
#include <cstdint>
#include <optional>

namespace quennet::values {

using MacBytes = std::array<std::uint8_t, QUENNET_PARAM_MAC_SIZE>;
using DestinationBytes = std::array<std::uint8_t, QUENNET_PARAM_DESTINATION_SIZE>;
// An IPv4 address, the first number of the dotted form first.
using Ipv4 = std::array<std::uint8_t, QUENNET_IPV4_SIZE>;

// The four fields of Config_GetIntrnetAccess / Config_SetIntrnetAccess; value16 travels most
// significant byte first.
struct NetworkBlock {
  Ipv4 ip;
  Ipv4 mask;
  Ipv4 gateway;
  std::array<std::uint8_t, QUENNET_VALUE16_SIZE> value16;
};

// Every setting the field tool reads and writes: the MAC address, the network block and the
// destination the reader sends to.
struct Settings {
  MacBytes mac{};
  Ipv4 ip{};
  Ipv4 mask{};
  Ipv4 gateway{};
  std::uint16_t value16 = 0;
  Ipv4 dest_ip{};
  std::uint16_t dest_port = 0;
};

// Some of them: what a change gives, or what a check looks at.
struct PartialSettings {
  std::optional<MacBytes> mac;
  std::optional<Ipv4> ip;
  std::optional<Ipv4> mask;
  std::optional<Ipv4> gateway;
  std::optional<std::uint16_t> value16;
  std::optional<Ipv4> dest_ip;
  std::optional<std::uint16_t> dest_port;
};

// The destination as parameter memory holds it: 4 address bytes, then the port low byte first.
inline DestinationBytes destination_bytes(const Ipv4& ip, std::uint16_t port) {
  return {ip[0], ip[1], ip[2], ip[3], static_cast<std::uint8_t>(port & 0xFF), static_cast<std::uint8_t>(port >> 8)};
}
inline Ipv4 destination_ip(const DestinationBytes& bytes) { return {bytes[0], bytes[1], bytes[2], bytes[3]}; }
inline std::uint16_t destination_port(const DestinationBytes& bytes) {
  return static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
}

}  // namespace quennet::values
