// A reader's report as the program shows it: text for people, JSON for programs, a fleet's
// line, the reason of a failure in words. Pure: each takes what the session reported.
#pragma once

#include "render/json.h"
#include "session/reader_report.h"

#include <string>

namespace quennet::cli {

// A value as the text reports show it: strings as they are, lists joined by blanks, the rest
// as JSON.
std::string value_text(const Json& value);

// The settings check's findings ({"id", "severity", "text"} each), one line each for standard
// error: "quennet: warning: WHO TEXT (id)", without "warning: " where they refused the command.
std::string findings_lines(const Json& findings, const std::string& who, bool refused);

// settings set: the findings of the check on the settings as they would stand (findings_lines);
// empty when there are none, and in a dry run (whose check is on the values given).
std::string check_findings_text(const ReaderReport& report, const std::string& who);

// The reason of a failure in one line, without a line end (also the JSON's "error").
std::string failure_message(const ReaderReport& report);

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
