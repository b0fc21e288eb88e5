// A fleet's summary and progress line; see fleet_render.h.
#include "render/fleet_render.h"

#include "render/json.h"

#include <algorithm>

namespace quennet::cli {

// Turns a fleet's counts into one line of text or JSON. Neither function reads failed readers from
// a count of their own: the summary subtracts ok and with_findings from total, the progress line
// from done, so readers still to come do not show as failed. The counts are unsigned, so ok plus
// with_findings must not exceed the count they are taken from.
std::string fleet_summary(const FleetCounts& counts, bool json) {
  const std::size_t failed = counts.total - counts.ok - counts.with_findings;
  if (json) {
    Json summary{{"readers", counts.total}, {"ok", counts.ok}};
    if (counts.counts_findings) summary["with_findings"] = counts.with_findings;
    summary["failed"] = failed;
    for (const auto& [name, count] : counts.failures) summary[name] = count;
    return json_text(Json{{"summary", summary}});
  }
  std::string line = "summary: " + std::to_string(counts.total) + " readers, " + std::to_string(counts.ok) + " ok, " +
                     (counts.counts_findings ? std::to_string(counts.with_findings) + " with findings, " : "") +
                     std::to_string(failed) + " failed";
  for (const auto& [name, count] : counts.failures) line += ", " + std::to_string(count) + " " + name;
  return line;
}

std::string fleet_progress_line(const FleetCounts& counts, int columns) {
  std::string line = "[" + std::to_string(counts.done) + "/" + std::to_string(counts.total) + "] " +
                     std::to_string(counts.ok) + " ok, " +
                     (counts.counts_findings ? std::to_string(counts.with_findings) + " with findings, " : "") +
                     std::to_string(counts.done - counts.ok - counts.with_findings) + " failed";
  // Leaves the last column free: 80 columns keep 79 bytes, 1 column keeps none. min stops resize
  // from padding a shorter line.
  if (columns > 0) line.resize(std::min(line.size(), static_cast<std::size_t>(columns - 1)));
  return line;
}

}  // namespace quennet::cli
