// The text forms of a reader's values, as the field tool shows and reads them and the command
// line reuses them: the MAC address as hexadecimal digits, IPv4 addresses as dotted decimal
// text, ports and the block's 16-bit value as decimal numbers.
// None of them reports an error: odd text gives the values documented below, which an
// address control or a digits-only edit never produces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quennet::values {

// 0..15 for 0-9, A-F and a-f; 255 for anything else.
std::uint8_t HexCharValue(char c);

// Byte k from characters 2k and 2k+1, for every 2k < text length: ceil(L/2) bytes, first digit
// pair first. A character that is no digit reads as 15; an odd length pairs the last digit
// with the terminating NUL, which reads as 15 too. Writes at most `out.size()` bytes.
void HexTextToBytes(std::string_view text, std::span<std::uint8_t> out);

// Two upper-case hexadecimal digits per byte, no separators.
std::string BytesToHexText(std::span<const std::uint8_t> bytes);

// One byte per number of dotted decimal text, first number first. Digits count by their
// position within the number (hundreds, tens, ones; later positions add nothing) and the sum
// is then scaled by the number of digits, so "1.2.3.4" gives 01 02 03 04 and a four-digit
// number is ten times its first three digits. Only the low 8 bits of a number are kept.
// Numbers past the fourth are dropped: never more than four bytes are written.
void AddressTextToBytes(std::string_view text, std::span<std::uint8_t, 4> out);

// Appends the four bytes as "%d" numbers joined by dots to `text`.
void BytesToAddressText(std::span<const std::uint8_t, 4> bytes, std::string& text);

// The number of an edit as the dialog reads it: optional blanks, an optional sign, digits,
// nothing after them, within a signed 32-bit integer; 0 for any other text.
int DialogTextToInt(std::string_view text);

// A decimal text as the C library reads it: optional blanks and sign, the digits up to the
// first other character, 0 without digits, saturating at the limits of a signed 32-bit integer.
int DecimalTextToInt(std::string_view text);

}  // namespace quennet::values
