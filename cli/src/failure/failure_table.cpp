// --help's exit-status list from the failure table; see failure_table.h.
#include "failure/failure_table.h"

namespace quennet::cli {

std::string exit_status_help() {
  std::string text = "Exit status:";
  for (const FailureRow& row : kFailureTable) {
    if (*row.help == '\0') continue;
    std::string status = std::to_string(row.exit_status);
    status.resize(4, ' ');
    text += "\n  " + status + row.help;
  }
  return text;
}

}  // namespace quennet::cli
