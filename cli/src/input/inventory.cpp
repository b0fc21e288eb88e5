// The inventory parser; see inventory.h.
#include "input/inventory.h"

#include <algorithm>
#include <map>
#include <optional>

namespace quennet::cli {
namespace {

// Only a mark at the very start of the text is dropped. Left in place it would become part of the
// first cell, which would then not equal "name", and the header would be taken for a reader.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Line ends are not blanks, so skipping or trimming blanks cannot run on into the next line.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, so it is valid only as long as that text.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Bad CSV: where it stands; the caller names the column's heading.
struct CsvError {
  // The line being read when the error was met, except for a quoted cell that never ends, which
  // gives the line its record starts on.
  std::size_t line;
  // Counted from 1, so the matching heading is at index column - 1.
  std::size_t column;
  std::string why;
};

// One record of the file: the line it starts on and its cells, quotes taken off.
struct Record {
  std::size_t line = 0;
  std::vector<std::string> cells;
};

// RFC 4180 records as a spreadsheet saves them: cells between commas, a record ends at CR LF
// (or LF, or CR alone); a cell in double quotes may hold commas, line ends and doubled quotes.
// Unquoted cells and the blanks around a quoted one are trimmed. Lines whose first character
// other than a blank is # and blank lines are skipped. Throws CsvError.
class CsvReader {
 public:
  // Only a view is kept: the text must outlive the reader.
  explicit CsvReader(std::string_view text) : text_(text) {
    if (text_.starts_with(kByteOrderMark)) text_.remove_prefix(kByteOrderMark.size());
  }

  // False at the end of the text.
  bool next(Record& record) {
    // Each turn drops one blank or comment line. A comment runs to its line end whatever it holds,
    // even a quote. A # inside a later cell, or within quotes, is data.
    while (true) {
      skip_blanks();
      if (at_ < text_.size() && text_[at_] == '#')
        while (at_ < text_.size() && !at_line_end()) ++at_;
      if (at_ >= text_.size()) return false;
      if (!at_line_end()) break;
      skip_line_end();
    }
    // Taken before the cells are read, because a quoted cell with line ends in it moves line_ on.
    record.line = line_;
    record.cells.clear();
    while (true) {
      // The cell works out its column from the cells already stored, so each must be stored before
      // the next is read. A comma at the end of the text still gives a last, empty cell: "a,b,"
      // has three.
      record.cells.push_back(cell(record));
      if (at_ >= text_.size()) return true;
      if (text_[at_] == ',') {
        ++at_;
        continue;
      }
      // A cell stops at a comma, a line end or the end of the text; the other two are handled
      // above, so this is a line end.
      skip_line_end();
      return true;
    }
  }

 private:
  bool at_line_end() const { return at_ < text_.size() && (text_[at_] == '\n' || text_[at_] == '\r'); }

  // Must be called at a line end: it reads text_[at_] unchecked. CR LF is passed as one line end
  // and counts once.
  void skip_line_end() {
    if (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') ++at_;
    ++at_;
    ++line_;
  }

  void skip_blanks() {
    while (at_ < text_.size() && is_blank(text_[at_])) ++at_;
  }

  bool at_cell_end() const { return at_ >= text_.size() || text_[at_] == ',' || at_line_end(); }

  std::string cell(const Record& record) {
    const std::size_t column = record.cells.size() + 1;
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == '"') return quoted_cell(record.line, column);
    const std::size_t start = at_;
    while (!at_cell_end()) ++at_;
    const std::string_view text = trim(text_.substr(start, at_ - start));
    if (text.find('"') != std::string_view::npos)
      throw CsvError{line_, column, "a quote inside an unquoted cell (quote the whole cell and double the quote)"};
    return std::string(text);
  }

  // Starts at the opening quote and leaves at_ on the comma, line end or end of text after the
  // cell. Blanks and line ends between the quotes are kept as they stand.
  std::string quoted_cell(std::size_t record_line, std::size_t column) {
    ++at_;
    std::string text;
    while (true) {
      // An unclosed quote swallows the rest of the text, so line_ would point at the end of the
      // file; the record's first line is nearer the mistake.
      if (at_ >= text_.size()) throw CsvError{record_line, column, "the quoted cell never ends"};
      const char c = text_[at_++];
      if (c == '"') {
        // Two quotes in a row stand for one, and the cell goes on: "a""b" reads as a"b. A single
        // quote closes it.
        if (at_ < text_.size() && text_[at_] == '"') {
          text += '"';
          ++at_;
          continue;
        }
        break;
      }
      // A CR LF inside the cell is one line end, counted at its LF.
      if (c == '\n' || (c == '\r' && (at_ >= text_.size() || text_[at_] != '\n'))) ++line_;
      text += c;
    }
    skip_blanks();
    if (!at_cell_end())
      throw CsvError{line_, column, "text after the closing quote (a quote inside a quoted cell is doubled)"};
    return text;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
};

std::string where(std::size_t line, std::size_t column, std::string_view heading) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (" + std::string(heading) + ")";
}

[[noreturn]] void refuse(std::size_t line, std::size_t column, std::string_view heading, std::string_view why) {
  throw UsageError("inventory " + where(line, column, heading) + ": " + std::string(why));
}

// Runs `read`, turning a value's refusal into one that says where the value stands.
template <typename Read>
void at_cell(std::size_t line, std::size_t column, std::string_view heading, Read read) {
  // Only a UsageError gains the position; any other exception passes through unchanged.
  try {
    read();
  } catch (const UsageError& error) {
    refuse(line, column, heading, error.what());
  }
}

// Checks the header and returns its headings in file order. The first two are fixed; those after
// them may come in any order.
std::vector<std::string> header_of(const std::vector<std::string>& cells, std::size_t line) {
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
  // A header of "name" alone passes every check in the loop, so its length is checked here.
  if (columns.size() < 2) refuse(line, 2, "reader", "missing column: the header starts with name,reader");
  return columns;
}

// One reader's line, its cells read by their columns' headings.
InventoryEntry entry_of(const std::vector<std::string>& cells, const std::vector<std::string>& columns,
                        std::size_t line_number, int default_addr,
                        const std::map<std::string, std::size_t, std::less<>>& lines_by_name) {
  // Needs no more cells than columns, since columns[at] is unchecked; parse_inventory sees to that
  // before the call.
  InventoryEntry entry;
  entry.line = line_number;
  // Stays in force when there is no addr column or its cell is empty.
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
      // An empty optional cell counts as not given: the default address stays and no setting is
      // stored.
      continue;
    } else if (heading == "addr") {
      at_cell(line_number, column, heading,
              [&] { entry.addr = static_cast<int>(parse_number(cell, 0, 255, "reader address")); });
    } else {
      at_cell(line_number, column, heading, [&] { set_settings_field(entry.settings, heading, cell, heading); });
    }
  }
  return entry;
}

}  // namespace

std::vector<InventoryEntry> parse_inventory(std::string_view text, int default_addr) {
  const std::vector<std::string> kPlainColumns = {"name", "reader", "addr"};
  std::optional<std::vector<std::string>> header;
  std::vector<InventoryEntry> entries;
  std::map<std::string, std::size_t, std::less<>> lines_by_name;
  CsvReader reader(text);
  Record record;
  while (true) {
    // Names the columns in errors raised before the record is complete; until a header is read
    // these are the plain ones.
    const std::vector<std::string>& known = header ? *header : kPlainColumns;
    try {
      if (!reader.next(record)) break;
    } catch (const CsvError& error) {
      refuse(error.line, error.column, error.column <= known.size() ? known[error.column - 1] : "none", error.why);
    }
    const std::size_t line_number = record.line;
    std::vector<std::string>& cells = record.cells;
    // Runs before the header is recognised, so headings are checked too.
    for (std::size_t at = 0; at < cells.size(); ++at)
      if (cells[at].find('\0') != std::string::npos)
        refuse(line_number, at + 1, at < known.size() ? known[at] : "none", "the cell holds a NUL character");
    // Only the first record can be the header. Further down, a first cell of "name" is an ordinary
    // reader's name.
    if (!header && entries.empty() && cells[0] == "name") {
      header = header_of(cells, line_number);
      continue;
    }
    const std::vector<std::string>& columns = header ? *header : kPlainColumns;
    // A spreadsheet pads its rows with empty cells to its widest row: those say nothing.
    while (cells.size() > columns.size() && cells.back().empty()) cells.pop_back();
    // With three columns, a row of five cells whose last two are empty has been cut to three and
    // passes; if the fifth is filled, nothing is cut and column 4 is refused.
    if (cells.size() > columns.size())
      refuse(line_number, columns.size() + 1, "none",
             header ? "more cells than the header names" : "more than name,reader,addr (a header names further columns)");
    if (cells.size() < 2) refuse(line_number, 2, "reader", "missing column");
    // Without a header the addr cell may be left out. With one, every column needs its cell: three
    // cells under four headings are refused at column 4.
    if (header && cells.size() < columns.size())
      refuse(line_number, cells.size() + 1, columns[cells.size()], "missing column (leave the cell empty instead)");

    InventoryEntry entry = entry_of(cells, columns, line_number, default_addr, lines_by_name);
    // Added after entry_of, which would otherwise find the reader's own name as a duplicate, and
    // before the move below empties the entry.
    lines_by_name.emplace(entry.name, line_number);
    entries.push_back(std::move(entry));
  }
  // Also reached when the text holds only comments, blank lines or a header.
  if (entries.empty()) throw UsageError("inventory: no readers in it");
  return entries;
}

}  // namespace quennet::cli
