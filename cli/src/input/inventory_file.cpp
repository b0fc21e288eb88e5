// Reading an inventory file; see inventory_file.h.
#include "input/inventory_file.h"

#include "input/typed_text.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace quennet::cli {
namespace {

// An inventory of a million readers is well under these; a path to /dev/zero or a log file
// given by mistake is refused before it takes the machine's memory.
constexpr std::size_t kMaxInventoryBytes = std::size_t{16} << 20;
constexpr std::size_t kMaxInventoryLine = std::size_t{64} << 10;

}  // namespace

std::string read_inventory(const std::string& path) {
  const std::string shown = "--inventory: \"" + path + "\"";
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) throw UsageError(shown + " is a directory");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw UsageError(shown + ": cannot read (" + std::strerror(errno) + ")");
  std::string text;
  std::array<char, 65536> chunk;
  std::size_t got = 0;
  while (text.size() <= kMaxInventoryBytes && (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
    text.append(chunk.data(), got);
  const bool failed = std::ferror(file) != 0;
  const int read_error = errno;
  std::fclose(file);
  if (failed) throw UsageError(shown + ": cannot read (" + std::strerror(read_error) + ")");
  if (text.size() > kMaxInventoryBytes) throw UsageError(shown + " is larger than 16 MiB");
  std::size_t line = 1;
  for (std::size_t start = 0; start < text.size(); ++line) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end - start > kMaxInventoryLine)
      throw UsageError(shown + ": line " + std::to_string(line) + " is longer than 64 KiB");
    start = end + 1;
  }
  return text;
}

}  // namespace quennet::cli
