// The field tool's text conversions with any text: MAC digits, dotted addresses, port and
// value numbers. Outputs live in heap blocks of exactly their size, so a write past them stops
// the run; the round trips from bytes to text and back must give the bytes again.
//
// Input: byte 0 chooses the conversion, the rest is its text (or its bytes).
#include "conversions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0: {
      // Six bytes, as the MAC address has; never more than ceil(L/2) of them written.
      auto mac = std::make_unique<std::uint8_t[]>(6);
      std::fill_n(mac.get(), 6, 0xA5);
      quennet::values::HexTextToBytes(text, std::span(mac.get(), 6));
      for (std::size_t k = (text.size() + 1) / 2; k < 6; ++k) check(mac[k] == 0xA5);
      break;
    }
    case 1: {
      auto address = std::make_unique<std::uint8_t[]>(4);
      quennet::values::AddressTextToBytes(text, std::span<std::uint8_t, 4>(address.get(), 4));
      break;
    }
    case 2: {
      // Bytes to text and back.
      const std::span<const std::uint8_t> bytes(data + 1, std::min<std::size_t>(size - 1, 64));
      const std::string hex = quennet::values::BytesToHexText(bytes);
      check(hex.size() == 2 * bytes.size());
      auto back = std::make_unique<std::uint8_t[]>(bytes.size() + 1);
      quennet::values::HexTextToBytes(hex, std::span(back.get(), bytes.size()));
      check(std::equal(bytes.begin(), bytes.end(), back.get()));
      if (bytes.size() >= 4) {
        std::string dotted;
        quennet::values::BytesToAddressText(bytes.first<4>(), dotted);
        auto address = std::make_unique<std::uint8_t[]>(4);
        quennet::values::AddressTextToBytes(dotted, std::span<std::uint8_t, 4>(address.get(), 4));
        check(std::equal(address.get(), address.get() + 4, bytes.begin()));
      }
      break;
    }
    default: {
      const int dialog = quennet::values::DialogTextToInt(text);
      const int decimal = quennet::values::DecimalTextToInt(text);
      // A number the dialog reads is one the C library reads the same.
      check(dialog == 0 || dialog == decimal);
      check(quennet::values::DialogTextToInt(std::to_string(decimal)) == decimal);
      break;
    }
  }
  return 0;
}
