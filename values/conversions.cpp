#include "conversions.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

namespace quennet::values {
namespace {

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct ParsedNumber {
  long long value = 0;    // with its sign, saturated just past the range of int
  std::size_t end = 0;    // position after the last digit
  bool has_digits = false;
};

// Blanks, an optional sign, then the digits up to the first other character.
ParsedNumber parse_decimal(std::string_view text) {
  ParsedNumber parsed;
  std::size_t at = 0;
  while (at < text.size() && is_blank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  constexpr long long kPastInt = static_cast<long long>(INT_MAX) + 2;
  long long magnitude = 0;
  for (; at < text.size() && is_digit(text[at]); ++at) {
    parsed.has_digits = true;
    magnitude = std::min(kPastInt, magnitude * 10 + (text[at] - '0'));
  }
  parsed.end = at;
  parsed.value = negative ? -magnitude : magnitude;
  return parsed;
}

bool fits_int(long long value) { return value >= INT_MIN && value <= INT_MAX; }

}  // namespace

std::uint8_t HexCharValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return 255;
}

void HexTextToBytes(std::string_view text, std::span<std::uint8_t> out) {
  for (std::size_t k = 0; 2 * k < text.size() && k < out.size(); ++k) {
    const std::uint8_t high = HexCharValue(text[2 * k]);
    // Past the end of odd text stands the terminating NUL, which is no digit either.
    const std::uint8_t low = HexCharValue(2 * k + 1 < text.size() ? text[2 * k + 1] : '\0');
    out[k] = static_cast<std::uint8_t>((high << 4) + (low & 0x0F));
  }
}

std::string BytesToHexText(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * bytes.size());
  for (std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

void AddressTextToBytes(std::string_view text, std::span<std::uint8_t, 4> out) {
  static constexpr unsigned kPlaceValue[] = {100, 10, 1};
  std::size_t j = 0;
  unsigned sum = 0;
  std::size_t digits = 0;
  std::size_t position = 0;
  // Scales the sum by the digit count; only the low 8 bits are kept, so the scaling of a
  // long number runs modulo 256.
  const auto store = [&] {
    unsigned number = sum;
    for (std::size_t i = digits; i < 3; ++i) number /= 10;
    for (std::size_t i = 3; i < digits; ++i) number = (number * 10) & 0xFF;
    if (j < out.size()) out[j] = static_cast<std::uint8_t>(number & 0xFF);
  };
  bool after_dot = false;
  for (const char c : text) {
    // The character right after a dot is never itself a separator.
    if (c == '.' && !after_dot) {
      store();
      ++j;
      sum = 0;
      digits = position = 0;
      after_dot = true;
      continue;
    }
    after_dot = false;
    if (is_digit(c)) {
      if (position < 3) sum += kPlaceValue[position] * static_cast<unsigned>(c - '0');
      ++digits;
    }
    ++position;
  }
  store();
}

void BytesToAddressText(std::span<const std::uint8_t, 4> bytes, std::string& text) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  text += buffer;
}

int DialogTextToInt(std::string_view text) {
  const ParsedNumber parsed = parse_decimal(text);
  std::size_t at = parsed.end;
  while (at < text.size() && is_blank(text[at])) ++at;
  if (!parsed.has_digits || at != text.size() || !fits_int(parsed.value)) return 0;
  return static_cast<int>(parsed.value);
}

int DecimalTextToInt(std::string_view text) {
  const ParsedNumber parsed = parse_decimal(text);
  if (parsed.value > INT_MAX) return INT_MAX;
  if (parsed.value < INT_MIN) return INT_MIN;
  return static_cast<int>(parsed.value);
}

}  // namespace quennet::values
