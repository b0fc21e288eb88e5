// The command line's parsers with any text: reader names and inventories. A parser either
// refuses with UsageError or gives back what it read; what it reads must hold together: a
// reader name read back from its full form is the same name, inventory names are unique and
// not empty, addresses are bytes. Any other exception ends the run.
//
// Input: byte 0 chooses the parser, the rest is its text.
#include "input/inventory.h"
#include "input/reader_name.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void check_reader(const quennet::cli::ReaderName& reader) {
  const std::string text = reader.text();
  check(quennet::cli::parse_reader_name(text).text() == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    if (data[0] % 2 == 0) {
      check_reader(quennet::cli::parse_reader_name(text));
    } else {
      const auto entries = quennet::cli::parse_inventory(text);
      std::set<std::string> names;
      check(!entries.empty());
      for (const auto& entry : entries) {
        check(!entry.name.empty() && names.insert(entry.name).second);
        check(entry.addr >= 0 && entry.addr <= 255);
        check(entry.line >= 1);
        check_reader(entry.reader);
      }
    }
  } catch (const quennet::cli::UsageError&) {
  }
  return 0;
}
