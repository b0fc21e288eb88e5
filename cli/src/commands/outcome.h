// What running a command on one reader gave.
#pragma once

#include "failure/failure_table.h"
#include "render/json.h"

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace quennet::cli {

// settings set: a field whose value read back is not the one written, both as the JSON
// readings show them.
struct NotTaken {
  std::string field;  // the option's name without its dashes ("dest-ip")
  std::string key;    // the readings' key ("dest_ip")
  Json written;
  Json read;
};

// One command's result on one reader.
struct Outcome {
  int result = 0;                   // the library's result of the step that failed, or 0
  std::string step;                 // that step, in words ("network block read")
  Json readings = Json::object();   // what the command read, by key (the report's "values")
  std::vector<std::uint8_t> reply;  // raw: the reply the exchange returned, when it returned one
  std::vector<NotTaken> not_taken;  // settings set: the fields whose read-back differs
  // settings set stopped after it began writing: what went through, what the reader now holds
  // as far as known, and how to recover; in words for the message. Null / empty otherwise.
  Json partial;
  std::string partial_text;
  // doctor: the reader answered, and something is wrong with it (the readings name the findings).
  bool has_findings = false;
  // settings set: what the settings check found in the settings as they would stand (an
  // array, empty when nothing; null when the check did not run), and whether --strict
  // refused the write for it, nothing written.
  Json check_findings;
  bool refused = false;

  bool ok() const { return result == 0 && not_taken.empty() && !refused; }

  Failure failure() const {
    if (result != 0) return failure_of_command(result);
    if (refused) return Failure::CheckRefused;
    return not_taken.empty() ? Failure::None : Failure::NotTaken;
  }

  // Runs one step: records `result` and `what` when it failed. True on success.
  bool step_ok(int step_result, std::string what) {
    if (step_result == QUENNET_OK) return true;
    result = step_result;
    step = std::move(what);
    return false;
  }
  // The same for a step the reader object ran: its error code is the library's result.
  bool step_ok(const std::error_code& error, std::string what) { return step_ok(error.value(), std::move(what)); }
};

}  // namespace quennet::cli
