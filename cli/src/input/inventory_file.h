// Reading an inventory file whole, before it is parsed (inventory.h).
#pragma once

#include <string>

namespace quennet::cli {

// The file's text. A named pipe is read as its writer writes (opening it waits for the
// writer); a directory, a file over 16 MiB or a line over 64 KiB is refused with a UsageError
// that names `path` as --inventory.
std::string read_inventory(const std::string& path);

}  // namespace quennet::cli
