// The command table: every reader command the program offers, with its arguments, its help
// and example, and how it runs on an open link. The parser (main.cpp) builds its subcommands
// from this table, for one reader and under `fleet` alike.
#pragma once

#include "commands/runner.h"
#include "input/command_args.h"
#include "input/settings_fields.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace quennet::cli {

struct Positional {
  const char* name;
  const char* help;
  int min_count = 1;  // -1 below: as many as given
  int max_count = 1;
};

namespace extras {
inline constexpr unsigned kNone = 0;
inline constexpr unsigned kAccess = 1;         // --access HEX (4 bytes)
inline constexpr unsigned kCountZero = 2;      // --count-zero
inline constexpr unsigned kSettings = 4;       // --mac ... --dest-port, each optional
inline constexpr unsigned kNetworkBlock = 8;   // --ip --mask --gateway --value16, all required
inline constexpr unsigned kShowsReply = 16;    // the reply as it came is among the values
inline constexpr unsigned kExchanges = 32;     // --exchanges N
}  // namespace extras

struct CommandSpec {
  std::string_view path;     // "network get"
  std::string_view help;
  std::string_view example;  // what follows the path in the example
  std::vector<Positional> positionals;
  unsigned extras = extras::kNone;
  // Checks the typed arguments and returns the runner; throws UsageError.
  Runner (*prepare)(const CommandArgs& args);
};

const std::vector<CommandSpec>& command_table();

// A dry run's frames for one reader, composed without a link: for the commands whose frames
// depend on each reader's own values (settings set).
using Frames = std::vector<std::vector<std::uint8_t>>;
using Planner = std::function<Frames(int addr, const SettingsChange& per_reader)>;
// The planner of `command`, or an empty one where a dry run goes through the stand-in relay.
Planner prepare_plan(const CommandSpec& command);

// The command whose options and inventory columns carry settings values.
inline constexpr std::string_view kSettingsSet = "settings set";
// The reader diagnosis: one reader's runs its own search (see doctor/diagnosis.h).
inline constexpr std::string_view kDoctor = "doctor";

// The settings change the options of `settings set` give (a fleet's reader takes its inventory
// cells where no option gives the field). Throws UsageError for a value not well formed.
SettingsChange settings_change_of(const CommandArgs& args);

}  // namespace quennet::cli
