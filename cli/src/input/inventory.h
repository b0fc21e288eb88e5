// The fleet's inventory: a CSV file of readers, one a record.
//
//   # comment lines and blank lines are skipped
//   name,reader,addr,mac,ip,mask,gateway,value16,dest-ip,dest-port   <- optional header
//   door-1,tcp:192.0.2.10,255
//   "Dock 1, north",serial:COM3@115200
//
// The file is RFC 4180 CSV as spreadsheets save it: a leading byte-order mark is skipped,
// records end at CR LF, LF or CR, and a cell in double quotes may hold commas, line ends and
// doubled quotes. tests/data/inventory_cases.json holds the cases this reader and the Python
// package's (python/quennet/inventory.py) both pass.
// Without a header a record has two or three cells: name, reader and optionally the reader
// address. A header (a first record whose first cell is `name`) starts with `name,reader` and
// may then name `addr` and the settings fields in any order, each once; the records then carry
// those cells, and an empty cell means "not given". Unquoted cells are trimmed of blanks;
// empty cells past the last column are ignored. Names are unique and not empty.
#pragma once

#include "input/reader_name.h"
#include "input/settings_fields.h"
#include "input/typed_text.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quennet::cli {

struct InventoryEntry {
  std::string name;
  ReaderName reader;
  int addr = kDefaultReaderAddr;
  SettingsChange settings;  // the per-reader values; empty without such columns
  std::size_t line = 0;     // where it stands in the file, from 1
};

// Throws UsageError "line L, column C (header name): what is wrong". `default_addr` is taken
// where a line gives no address.
std::vector<InventoryEntry> parse_inventory(std::string_view text, int default_addr = kDefaultReaderAddr);

}  // namespace quennet::cli
