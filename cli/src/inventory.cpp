// The inventory parser; see inventory.h.
#include "inventory.h"

#include <algorithm>
#include <map>
#include <optional>

namespace quennet::cli {
namespace {

// Turns inventory text into entries in one pass over its lines. A line is trimmed, split at commas
// and matched by position to a column list, which comes from the header if there is one and is
// otherwise name, reader, addr. The cells go to the parsers for reader names, numbers and
// settings, and at_cell adds the line and column to whatever those refuse. The first problem
// throws, so a caller never gets a partial list.
std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The result holds at least one cell, and a trailing comma adds an empty one: "a,b," gives "a",
// "b" and "". The cells are views into `line` and must not outlive its text.
std::vector<std::string_view> split_cells(std::string_view line) {
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    // For the last cell `comma` is npos; the length is then huge and substr cuts it to what is
    // left.
    cells.push_back(trim(line.substr(start, comma - start)));
    if (comma == std::string_view::npos) return cells;
    start = comma + 1;
  }
}

std::string where(std::size_t line, std::size_t column, std::string_view heading) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (" + std::string(heading) + ")";
}

[[noreturn]] void refuse(std::size_t line, std::size_t column, std::string_view heading, std::string_view why) {
  throw UsageError("inventory " + where(line, column, heading) + ": " + std::string(why));
}

// Runs `read`, turning a value's refusal into one that says where the value stands.
template <typename Read>
void at_cell(std::size_t line, std::size_t column, std::string_view heading, Read read) {
  try {
    read();
  } catch (const UsageError& error) {
    refuse(line, column, heading, error.what());
  }
}

std::vector<std::string> header_of(const std::vector<std::string_view>& cells, std::size_t line) {
  std::vector<std::string> columns;
  for (std::size_t at = 0; at < cells.size(); ++at) {
    const std::string_view heading = cells[at];
    const std::size_t column = at + 1;
    if (at == 0 && heading != "name") refuse(line, column, heading, "the header starts with name,reader");
    if (at == 1 && heading != "reader") refuse(line, column, heading, "the header starts with name,reader");
    if (at >= 2 && heading != "addr" && !is_settings_field(heading))
      refuse(line, column, heading, "unknown column (addr, mac, ip, mask, gateway, value16, dest-ip, dest-port)");
    if (std::find(columns.begin(), columns.end(), heading) != columns.end())
      refuse(line, column, heading, "column named twice");
    columns.emplace_back(heading);
  }
  // Reached when the header is just "name", since the checks in the loop look at cells that exist.
  if (columns.size() < 2) refuse(line, 2, "reader", "missing column: the header starts with name,reader");
  return columns;
}

}  // namespace

std::vector<InventoryEntry> parse_inventory(std::string_view text, int default_addr) {
  const std::vector<std::string> kPlainColumns = {"name", "reader", "addr"};
  std::optional<std::vector<std::string>> header;
  std::vector<InventoryEntry> entries;
  // std::less<> lets find take a string_view cell without building a string.
  std::map<std::string, std::size_t, std::less<>> lines_by_name;
  std::size_t line_number = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    // The last line may lack a line end: find then gives npos, which min turns into the text's
    // size, and `start` moves past the size to end the loop. Text that does end in a newline gives
    // one more, empty line, which is skipped.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Counted before comments and blank lines are skipped, so messages and entry.line match the
    // file as an editor shows it.
    ++line_number;
    const std::string_view content = trim(line);
    if (content.empty() || content.front() == '#') continue;
    if (content.find('\0') != std::string_view::npos) refuse(line_number, 1, "name", "the line holds a NUL character");
    const std::vector<std::string_view> cells = split_cells(content);
    // A header is accepted before the first entry and once. Any later record that starts with
    // "name" is an ordinary reader of that name.
    if (!header && entries.empty() && cells[0] == "name") {
      header = header_of(cells, line_number);
      continue;
    }
    const std::vector<std::string>& columns = header ? *header : kPlainColumns;
    if (cells.size() > columns.size())
      refuse(line_number, columns.size() + 1, "none",
             header ? "more cells than the header names" : "more than name,reader,addr (a header names further columns)");
    if (cells.size() < 2) refuse(line_number, 2, "reader", "missing column");
    // With a header the cells must match its columns in number, because they are matched by
    // position. Without one the address may be left out, so two cells are enough.
    if (header && cells.size() < columns.size())
      refuse(line_number, cells.size() + 1, columns[cells.size()], "missing column (leave the cell empty instead)");

    InventoryEntry entry;
    entry.line = line_number;
    // Set before the cells are read, so a missing or empty addr cell leaves the default in place.
    entry.addr = default_addr;
    for (std::size_t at = 0; at < cells.size(); ++at) {
      const std::string_view cell = cells[at];
      const std::string& heading = columns[at];
      const std::size_t column = at + 1;
      if (heading == "name") {
        if (cell.empty()) refuse(line_number, column, heading, "empty name");
        if (const auto seen = lines_by_name.find(cell); seen != lines_by_name.end())
          refuse(line_number, column, heading,
                 "duplicate name \"" + std::string(cell) + "\" (first on line " + std::to_string(seen->second) + ")");
        entry.name = std::string(cell);
      } else if (heading == "reader") {
        if (cell.empty()) refuse(line_number, column, heading, "empty reader");
        at_cell(line_number, column, heading, [&] { entry.reader = parse_reader_name(cell); });
      } else if (cell.empty()) {
        continue;
      } else if (heading == "addr") {
        at_cell(line_number, column, heading,
                [&] { entry.addr = static_cast<int>(parse_number(cell, 0, 255, "reader address")); });
      } else {
        // What is left can only be a settings field, because header_of refused unknown headings.
        // The heading is also passed as the name shown in the message.
        at_cell(line_number, column, heading, [&] { set_settings_field(entry.settings, heading, cell, heading); });
      }
    }
    // Must come before the move below, which may leave entry.name empty.
    lines_by_name.emplace(entry.name, line_number);
    entries.push_back(std::move(entry));
  }
  // Text that is empty or holds nothing but comments and a header is refused, so a returned list
  // has at least one entry.
  if (entries.empty()) throw UsageError("inventory: no readers in it");
  return entries;
}

}  // namespace quennet::cli
