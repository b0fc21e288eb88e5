// Showing text that came from outside; see shown_text.h.
#include "render/shown_text.h"

#include <cstdint>

namespace quennet::cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void append_escape(std::string& out, std::uint32_t code) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[(code >> 4) & 0xF];
  out += kDigits[code & 0xF];
}

// The length of the well-formed UTF-8 sequence at `at` (RFC 3629's table), or 0 when the
// bytes there are not one; `code` receives its code point.
std::size_t sequence_at(std::string_view text, std::size_t at, std::uint32_t& code) {
  const auto byte = [&](std::size_t offset) { return static_cast<std::uint8_t>(text[at + offset]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t size = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (at + size > text.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  code = lead & (0xFFu >> (size + 1));
  code = (code << 6) | (byte(1) & 0x3Fu);
  for (std::size_t offset = 2; offset < size; ++offset) {
    if (byte(offset) < 0x80 || byte(offset) > 0xBF) return 0;
    code = (code << 6) | (byte(offset) & 0x3Fu);
  }
  return size;
}

}  // namespace

std::string shown_text(std::string_view text, bool keep_line_ends) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t code = 0;
    const std::size_t size = sequence_at(text, at, code);
    if (size == 0) {
      // One replacement per bad byte: what follows may start a good sequence again.
      out += kReplacement;
      ++at;
      continue;
    }
    const bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
    if (control && !(keep_line_ends && code == '\n')) {
      append_escape(out, code);
    } else {
      out.append(text.substr(at, size));
    }
    at += size;
  }
  return out;
}

}  // namespace quennet::cli
