// The settings as the field tool reads and writes them, on one reader's open link: the MAC
// address and the destination from parameter memory, the network block in one exchange.
#pragma once

#include "commands/runner.h"

namespace quennet::cli {

// Each records a failing step in `outcome` and returns false.
bool read_network_block(const CommandTarget& target, Outcome& outcome, Settings& settings);
bool read_settings(const CommandTarget& target, Outcome& outcome, Settings& settings);
bool write_network_block(const CommandTarget& target, Outcome& outcome, const Settings& settings);

// Writes what `change` gives, then reads every setting back and names the fields that did not
// take. A block or destination given in part is completed from the reader first: each goes out
// in one write. Before writing, the settings check runs on the settings as they will stand:
// the change over the blocks it is checked with (values::blocks_checked), read from the reader
// where the change does not give them whole. Its findings go to the outcome's check_findings;
// with `strict` a finding refuses the write, nothing written. A dry run's link checks nothing.
Outcome write_settings(const CommandTarget& target, const SettingsChange& change, bool strict);

// The frames write_settings would send to reader `addr` in a dry run, composed without a link
// or a library call: every value read from the reader reads as 0.
std::vector<std::vector<std::uint8_t>> plan_settings_write(const SettingsChange& change, int addr);

}  // namespace quennet::cli
