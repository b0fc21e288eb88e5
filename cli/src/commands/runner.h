// What a command runs on: one reader's open link, and the runner that a command's typed
// arguments give.
#pragma once

#include "commands/outcome.h"
#include "input/settings_fields.h"

#include <quennet/reader.hpp>

#include <functional>

namespace quennet::cli {

// The reader a command runs on, over its open link, at the address its frames go to.
struct CommandTarget {
  quennet::reader& reader;
  bool dry_run = false;  // replies are stand-ins: nothing read back is compared
};

// Runs the command on one reader. `per_reader` holds the settings that reader gets (settings
// set only: the options given for the run over its inventory cells; empty elsewhere).
using Runner = std::function<Outcome(const CommandTarget& target, const SettingsChange& per_reader)>;

}  // namespace quennet::cli
