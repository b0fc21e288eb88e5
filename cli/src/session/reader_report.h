// What one reader's session reports, and what it is asked to run.
#pragma once

#include "commands/outcome.h"
#include "input/reader_name.h"
#include "input/settings_fields.h"
#include "render/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quennet::cli {

struct ReaderReport {
  std::string name;    // the inventory's name; empty for a single reader
  std::string reader;  // the reader's full name
  int addr = 255;
  std::string command;  // the command's path
  Failure failure = Failure::None;
  int result = 0;    // the library's result of what failed (opening or a step)
  std::string step;  // what failed, in words
  Outcome outcome;
  bool dry_run = false;
  std::vector<std::vector<std::uint8_t>> dry_frames;
  std::vector<std::uint8_t> reply;  // the last reply as it came, where the link was relayed
  // The status byte of a whole reply frame that refused the command.
  std::optional<std::uint8_t> refusal_status;
  Json warnings;  // settings set: what the settings check found; null without
};

struct ReaderJob {
  std::string name;
  ReaderName reader;
  int addr = 255;
  SettingsChange per_reader;
  Json warnings;  // settings set: the settings check's findings for this reader; null without
};

}  // namespace quennet::cli
