// The settings as the field tool reads and writes them, on one reader's open link: the MAC
// address and the destination from parameter memory, the network block in one exchange.
#pragma once

#include "commands.h"

namespace quennet::cli {

// Each records a failing step in `outcome` and returns false.
bool read_network_block(const Link& link, Outcome& outcome, Settings& settings);
bool read_settings(const Link& link, Outcome& outcome, Settings& settings);
bool write_network_block(const Link& link, Outcome& outcome, const Settings& settings);

// Writes what `change` gives, then reads every setting back and names the fields that did not
// take. A block or destination given in part is completed from the reader first: each goes out
// in one write.
Outcome write_settings(const Link& link, const SettingsChange& change);

}  // namespace quennet::cli
