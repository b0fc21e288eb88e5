// The command line's readings of the values a user types: numbers, bytes, hexadecimal runs,
// IPv4 addresses, MAC addresses and ports. Each reading refuses what the reader could not be
// sent faithfully, with a message that names the argument; nothing is sent after a refusal.
// The settings values reuse the field tool's conversions once the text passed these checks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quennet::cli {

// Bad input on the command line or in an inventory: the message says what and where.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A whole number in decimal or with a 0x prefix in hexadecimal, within [min, max].
// `what` names the argument in the message ("--addr", "COUNT").
long parse_number(std::string_view text, long min, long max, std::string_view what);
std::uint8_t parse_byte(std::string_view text, std::string_view what);

// Hexadecimal digits, optionally separated by blanks, colons or dashes between bytes:
// "0AFF02", "0A FF 02", "0a:ff:02". An odd count of digits is refused.
std::vector<std::uint8_t> parse_hex(std::string_view text, std::string_view what);

// Dotted decimal IPv4 text as the library takes it: four numbers 0..255 of one to three
// digits, no leading zeros, nothing else (no names: none is ever resolved).
bool is_ipv4_text(std::string_view text);
std::array<std::uint8_t, 4> parse_ipv4(std::string_view text, std::string_view what);

// A MAC address: 12 hexadecimal digits, either case, bare or with the same ':' or '-'
// between every two bytes ("00E04C554800", "00:e0:4c:55:48:00", "00-E0-4C-55-48-00").
std::array<std::uint8_t, 6> parse_mac(std::string_view text, std::string_view what);

// The upper-case hexadecimal text of bytes, optionally with a blank between bytes.
std::string hex_text(const std::uint8_t* bytes, std::size_t size, bool spaced = false);

// The settings `settings set` writes. Absent fields keep what the reader has.
struct SettingsChange {
  std::optional<std::array<std::uint8_t, 6>> mac;
  std::optional<std::array<std::uint8_t, 4>> ip;
  std::optional<std::array<std::uint8_t, 4>> mask;
  std::optional<std::array<std::uint8_t, 4>> gateway;
  std::optional<std::uint16_t> value16;
  std::optional<std::array<std::uint8_t, 4>> dest_ip;
  std::optional<std::uint16_t> dest_port;

  bool empty() const;
  bool touches_network_block() const { return ip || mask || gateway || value16; }
  bool touches_destination() const { return dest_ip || dest_port; }
  // Fields of `over` replace those of this change.
  void merge(const SettingsChange& over);
  // The fields given, by their option names without the dashes.
  std::vector<std::string_view> given() const;
};

// The settings fields by their option names without the dashes ("mac", "dest-port"); the
// inventory's per-reader columns carry the same names.
inline constexpr std::string_view kSettingsFields[] = {"mac",     "ip",      "mask",     "gateway",
                                                        "value16", "dest-ip", "dest-port"};
bool is_settings_field(std::string_view field);
// Reads `text` into `field` of `change`. The MAC as parse_mac reads it, the value16 and the
// port 0..65535. `what` names the argument in the message.
void set_settings_field(SettingsChange& change, std::string_view field, std::string_view text,
                        std::string_view what);

}  // namespace quennet::cli
