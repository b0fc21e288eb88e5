// A fleet's summary and progress line, from its counts.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace quennet::cli {

// The readers as ok, failed (by class name) and, for doctor, with findings: a reader that
// answered and has something wrong with it is not "ok".
struct FleetCounts {
  std::size_t total = 0;
  std::size_t done = 0;
  std::size_t ok = 0;
  std::size_t with_findings = 0;
  bool counts_findings = false;  // doctor
  std::map<std::string, std::size_t> failures;
};

// "summary: 3 readers, 2 ok, 1 failed, 1 no_answer", or {"summary": {...}} as one JSON line;
// without a line end.
std::string fleet_summary(const FleetCounts& counts, bool json);

// "[2/3] 1 ok, 1 failed", cut to `columns` - 1 where that is known (above 0).
std::string fleet_progress_line(const FleetCounts& counts, int columns);

}  // namespace quennet::cli
