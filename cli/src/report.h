// Running one command on one reader from opening its link to closing it, and the report of
// it: text for people, JSON for programs, the reason of a failure in words.
#pragma once

#include "commands.h"
#include "outcome.h"
#include "reader_link.h"
#include "reader_name.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quennet::cli {

struct ReaderReport {
  std::string name;     // the inventory's name; empty for a single reader
  std::string reader;   // the reader's full name
  int addr = 255;
  std::string command;  // the command's path
  Failure failure = Failure::None;
  int result = 0;       // the library's result of what failed (opening or a step)
  std::string step;     // what failed, in words
  Outcome outcome;
  bool dry_run = false;
  std::vector<std::vector<std::uint8_t>> dry_frames;
  std::vector<std::uint8_t> reply;  // the last reply as it came, where the link was relayed
  Json warnings;                    // settings set: what the settings check found; null without

  // The status byte of a whole reply frame that refused the command.
  std::optional<std::uint8_t> refusal_status() const;
};

struct ReaderJob {
  std::string name;
  ReaderName reader;
  int addr = 255;
  SettingsChange per_reader;
  Json warnings;  // settings set: the settings check's findings for this reader; null without
};

// Whether a quiet relay leaves the library's exchanges as they are on this reader's link: a
// TCP link, or a serial one relayed through a pseudo-terminal. Where a serial link would be
// relayed as a TCP one (Windows), its time-outs would be the TCP link's: it stays direct.
bool relay_keeps_timing(const ReaderName& reader);

// A value as the text reports show it: strings as they are, lists joined by blanks, the rest
// as JSON.
std::string value_text(const Json& value);

// What opening the reader's link was, in words: "connecting to 192.0.2.10:100", "opening
// /dev/ttyUSB0 (a link to ...)".
std::string open_step(const ReaderName& reader);

ReaderReport run_on_reader(const ReaderJob& job, LinkMode mode, const CommandSpec& command, const Runner& runner);

// The reason of a failure in one line, without a line end (also the JSON's "error").
std::string failure_message(const ReaderReport& report);

// settings set: the findings of the check on the settings as they would stand, one line each
// for standard error ("quennet: warning: WHO TEXT (id)", without "warning: " when --strict
// refused); empty when there are none, and in a dry run (whose check is on the values given).
std::string check_findings_text(const ReaderReport& report, const std::string& who);

// For a link fault that `quennet doctor` looks into, the doctor command for this reader, else
// empty. Link faults: the link would not open, or the reader did not answer; over a serial
// line also a bad reply that is no refusal (header, length, checksum), as a wrong speed gives.
std::string doctor_command(const ReaderReport& report);

// The reason of a failure as the text output shows it: failure_message, and where doctor_command
// has one, that command.
std::string failure_text(const ReaderReport& report);

// One JSON object: name (fleet), reader, addr, command, ok, result, result_text, failure,
// exit_status, error, values (and reply, reply_status, not_taken, dry_run, frames where they
// apply).
Json report_json(const ReaderReport& report);

// A single reader's values, one "key: value" line each; a dry run's frames, one a line.
std::string report_text_block(const ReaderReport& report);

// A fleet's line for one reader: "NAME: ok key=value ...", "NAME: with findings key=value ..."
// (doctor) or "NAME: failed (class): reason".
std::string report_text_line(const ReaderReport& report);

}  // namespace quennet::cli
