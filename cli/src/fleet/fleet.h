// One command on every reader of an inventory, at most `jobs` readers at a time.
//
// The library blocks its caller for each exchange, so every reader in flight needs a thread:
// a pool of min(jobs, readers) workers takes the readers in inventory order, each running one
// reader from opening its link to closing it. A silent reader holds only its own worker, for
// its own time-out; the others go on. With one worker the readers run, and report, in
// inventory order. Threads stay bounded by --jobs (at most kMaxJobs), so 1,000 readers with
// --jobs 1000 is 1,000 threads with small stacks in use, not one per reader beyond that.
#pragma once

#include "commands/command_table.h"
#include "session/session.h"

#include <vector>

namespace quennet::cli {

inline constexpr int kMaxJobs = 1024;

struct FleetOptions {
  int jobs = 8;
  bool json = false;
  bool progress = false;  // a progress line on standard output (a terminal)
  Planner plan;           // a dry run's frames per reader without a link, where the command has one
};

// Prints one line (or JSON object) per reader as each finishes, then the summary. Returns the
// exit status: Failure::SomeReadersFailed's when a reader failed; for doctor, else
// Failure::WithFindings' when a reader answered with findings; else 0. Each reader runs in
// `session`, which opened every link as the run asked.
int run_fleet(const std::vector<ReaderJob>& jobs, const CommandSpec& command, const Runner& runner,
              const Session& session, const FleetOptions& options);

}  // namespace quennet::cli
