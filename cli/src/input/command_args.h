// The arguments of a command as typed; a command reads those it declares.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace quennet::cli {

struct CommandArgs {
  std::vector<std::string> words;               // the positional arguments, in order
  std::string access = "00000000";              // --access of the tag commands
  bool count_zero = false;                      // --count-zero of `frequencies set`
  std::map<std::string, std::string> settings;  // --mac, --ip, ...: field name -> text
  bool strict = false;                          // --strict of `settings set`
  std::string exchanges = "20";                 // --exchanges of `doctor`
};

}  // namespace quennet::cli
