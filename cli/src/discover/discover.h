// `quennet discover CIDR... [--port P] [--jobs N] [--force]` (with the shared --addr and
// --json): finds the readers on a network. Every address of the ranges is contacted on the
// reader port; each that accepts is asked for its version, and a reader that answers for its
// MAC. Standard output gets an inventory that `quennet fleet --inventory` reads as it stands
// (or, with --json, one object per reader), in address order as the scan goes; standard error
// a summary.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace quennet::cli::discover {

// What discover takes from the options every command shares.
struct SharedOptions {
  bool json = false;
  std::string addr;             // the --addr text
  bool reader_options = false;  // --reader, --trace or --dry-run given: discover takes none
};

class DiscoverCommand {
 public:
  // Declares the subcommand `discover` under `parent`.
  explicit DiscoverCommand(CLI::App& parent);
  DiscoverCommand(const DiscoverCommand&) = delete;
  DiscoverCommand& operator=(const DiscoverCommand&) = delete;

  bool chosen() const;
  // Runs the discovery; returns the exit status. Throws UsageError before contacting anything.
  int run(const SharedOptions& shared) const;

 private:
  CLI::App* app_ = nullptr;
  std::vector<std::string> ranges_;
  std::string port_;
  std::string jobs_;
  bool force_ = false;
};

}  // namespace quennet::cli::discover
