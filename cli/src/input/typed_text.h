// The command line's readings of the values a user types: numbers, bytes, hexadecimal runs,
// IPv4 addresses, MAC addresses and ports. Each reading refuses what the reader could not be
// sent faithfully, with a message that names the argument; nothing is sent after a refusal.
// The values reuse the conversions the field tool shows them with, once the text passed these
// checks.
#pragma once

#include <array>
#include <cstdint>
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

}  // namespace quennet::cli
