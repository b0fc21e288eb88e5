// The command table: every reader command the program offers, with its arguments, its help
// and example, and how it runs on an open link. The parser (main.cpp) builds its subcommands
// from this table, for one reader and under `fleet` alike.
#pragma once

#include "outcome.h"
#include "settings_fields.h"
#include "values.h"

#include <quennet/quennet.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quennet::cli {

struct Link {
  QuennetHandle hCom = 0;
  QuennetHandle sock = 0;
  int addr = 255;
  bool dry_run = false;  // replies are stand-ins: nothing read back is compared
};

// One frame out and its reply in, on whichever link `link` holds; the checksum is filled in and
// the reply's left to the caller.
inline int send_and_receive(const Link& link, unsigned char* frame, unsigned char* reply, int size) {
  return link.hCom != 0 ? Serial_SendAndRecv(link.hCom, frame, reply, size)
                        : Socket_SendAndRecv(link.sock, frame, reply, size);
}

// The arguments as typed; a command reads those it declares.
struct CommandArgs {
  std::vector<std::string> words;                // the positional arguments, in order
  std::string access = "00000000";               // --access of the tag commands
  bool count_zero = false;                       // --count-zero of `frequencies set`
  std::map<std::string, std::string> settings;   // --mac, --ip, ...: field name -> text
  bool strict = false;                           // --strict of `settings set`
  std::string exchanges = "20";                  // --exchanges of `doctor`
};

// Runs the command on one reader. `per_reader` holds the inventory's values for that reader
// (settings set only; empty elsewhere).
using Runner = std::function<Outcome(const Link& link, const SettingsChange& per_reader)>;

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
Planner prepare_plan(const CommandSpec& command, const CommandArgs& args);

// The command whose options and inventory columns carry settings values.
inline constexpr std::string_view kSettingsSet = "settings set";

// The settings change the options of `settings set` give (a fleet's reader takes its inventory
// cells where no option gives the field). Throws UsageError for a value not well formed.
SettingsChange settings_change_of(const CommandArgs& args);

}  // namespace quennet::cli
