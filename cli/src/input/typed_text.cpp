// Readings of typed values; see typed_text.h.
#include "input/typed_text.h"

#include <conversions.h>

#include <algorithm>
#include <charconv>

namespace quennet::cli {
namespace {

// Checks typed text before using its value, and throws a UsageError that names the argument and
// quotes the text when a check fails. Numbers go through parse_number, which parse_byte narrows to
// 0..255. The hexadecimal, address and MAC readings test characters and counts themselves, then
// hand the text to the conversions with a buffer already at its final size. is_ipv4_text answers
// false instead of throwing, so that a caller can word its own refusal.
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

[[noreturn]] void refuse(std::string_view what, std::string_view text, std::string_view why) {
  throw UsageError(std::string(what) + ": " + quoted(text) + " " + std::string(why));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

long parse_number(std::string_view text, long min, long max, std::string_view what) {
  const std::string range = "(" + std::to_string(min) + ".." + std::to_string(max) + ")";
  std::string_view digits = text;
  int base = 10;
  // A bare "0x" is too short to count as a prefix; it is read as decimal, stops at the x and is
  // refused. Leading zeros do not mean octal: "010" is 10.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // from_chars takes a minus sign itself, even after the prefix is removed, so "-5" and "0x-5" are
  // refused here.
  const bool signless = !digits.empty() && digits[0] != '-' && digits[0] != '+';
  if (digits.empty() || !signless || end != digits.data() + digits.size() ||
      (error != std::errc() && error != std::errc::result_out_of_range))
    refuse(what, text, "is not a number " + range);
  // On overflow from_chars still moves `end` past all the digits. A long run of digits is
  // therefore reported as out of range, while the same run with a letter after it was refused
  // above as not a number.
  if (error == std::errc::result_out_of_range || value < min || value > max)
    refuse(what, text, "is out of range " + range);
  return value;
}

std::uint8_t parse_byte(std::string_view text, std::string_view what) {
  return static_cast<std::uint8_t>(parse_number(text, 0, 255, what));
}

std::vector<std::uint8_t> parse_hex(std::string_view text, std::string_view what) {
  std::string digits;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (quennet::values::HexCharValue(c) != 255) {
      digits += c;
    } else if (c == ' ' || c == ':' || c == '-') {
      // A separator may only stand between two bytes.
      if (digits.size() % 2 != 0) refuse(what, text, "has a separator inside a byte");
    } else {
      refuse(what, text, "is not hexadecimal (at character " + std::to_string(at + 1) + ")");
    }
  }
  // Catches a last byte cut short, as in "0AF". Empty text passes and gives no bytes.
  if (digits.size() % 2 != 0) refuse(what, text, "has an odd number of hexadecimal digits");
  std::vector<std::uint8_t> bytes(digits.size() / 2);
  quennet::values::HexTextToBytes(digits, bytes);
  return bytes;
}

bool is_ipv4_text(std::string_view text) {
  int numbers = 0;
  std::size_t at = 0;
  while (true) {
    std::size_t digits = 0;
    int value = 0;
    // Takes up to four digits so that a fourth is seen and refused below; the value stays under
    // 10000 and cannot overflow.
    while (at < text.size() && is_digit(text[at]) && digits < 4) {
      value = value * 10 + (text[at] - '0');
      ++digits;
      ++at;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    // A lone "0" is allowed, but "01" is not.
    if (digits > 1 && text[at - digits] == '0') return false;
    ++numbers;
    if (at == text.size()) return numbers == 4;
    // A dot after the fourth number is refused here. After an earlier dot the loop needs another
    // digit, so "1.2.3." fails at the digit count.
    if (text[at] != '.' || numbers == 4) return false;
    ++at;
  }
}

std::array<std::uint8_t, 4> parse_ipv4(std::string_view text, std::string_view what) {
  if (!is_ipv4_text(text)) refuse(what, text, "is not an IPv4 address (four numbers 0..255, like 192.0.2.10)");
  std::array<std::uint8_t, 4> bytes{};
  quennet::values::AddressTextToBytes(text, bytes);
  return bytes;
}

std::string hex_text(const std::uint8_t* bytes, std::size_t size, bool spaced) {
  const std::string plain = quennet::values::BytesToHexText({bytes, size});
  if (!spaced) return plain;
  std::string text;
  for (std::size_t at = 0; at < plain.size(); at += 2) {
    if (at != 0) text += ' ';
    text.append(plain, at, 2);
  }
  return text;
}

std::array<std::uint8_t, 6> parse_mac(std::string_view text, std::string_view what) {
  constexpr std::size_t kDigits = 12;
  std::string digits(text);
  // 17 characters: one separator, ':' or '-', between every two bytes and nowhere else.
  if (text.size() == kDigits + 5 && (text[2] == ':' || text[2] == '-')) {
    digits.clear();
    for (std::size_t at = 0; at < text.size(); ++at) {
      // Separators stand at indexes 2, 5, 8, 11 and 14. One anywhere else is copied into `digits`
      // and fails the hexadecimal test below.
      if (at % 3 == 2) {
        if (text[at] != text[2]) refuse(what, text, "mixes separators or puts one inside a byte");
        continue;
      }
      digits += text[at];
    }
  }
  const bool hex = std::all_of(digits.begin(), digits.end(), [](char c) { return quennet::values::HexCharValue(c) != 255; });
  if (digits.size() != kDigits || !hex)
    refuse(what, text,
           "is not a MAC address (12 hexadecimal digits, with or without ':' or '-' between bytes: "
           "00E04C554800, 00:E0:4C:55:48:00)");
  std::array<std::uint8_t, 6> mac{};
  quennet::values::HexTextToBytes(digits, mac);
  return mac;
}

}  // namespace quennet::cli
