// What running a command on one reader gave, and the exit statuses by class of failure.
#pragma once

#include "json.h"

#include <string>
#include <vector>

namespace quennet::cli {

// The documented exit statuses (also in --help and the manual page).
namespace exit_status {
inline constexpr int kOk = 0;
inline constexpr int kSomeReadersFailed = 1;  // fleet: the summary says which
inline constexpr int kUsage = 2;              // bad arguments or inventory; nothing was sent (or
                                              // settings set --strict refused: nothing written)
inline constexpr int kOpenFailed = 3;         // the link could not be opened
inline constexpr int kNoAnswer = 4;           // the reader did not answer
inline constexpr int kBadReply = 5;           // the reader refused the command or sent a bad reply
inline constexpr int kNotTaken = 6;           // settings set: a value read back differs
inline constexpr int kFoundWithFindings = 7;  // doctor: the reader answered; the report says what is wrong
inline constexpr int kInternal = 70;          // the program itself failed
inline constexpr int kOutputFailed = 74;      // standard output could not be written
}  // namespace exit_status

enum class Failure { None, OpenFailed, NoAnswer, BadReply, NotTaken, Internal, CheckRefused };

Failure failure_of_open(int result);
Failure failure_of_command(int result);
int exit_status_of(Failure failure);
// "open_failed", "no_answer", ...: the class as JSON (a value, and a key of the summary) and
// the text lines name it; one style with every other JSON key.
const char* failure_name(Failure failure);
// The class in words, for messages.
const char* failure_words(Failure failure);

// settings set: a field whose value read back is not the one written, both as the JSON
// values show them.
struct NotTaken {
  std::string field;  // the option's name without its dashes ("dest-ip")
  std::string key;    // the values' key ("dest_ip")
  Json written;
  Json read;
};

// One command's result on one reader.
struct Outcome {
  int result = 0;        // the library's result of the step that failed, or 0
  std::string step;      // that step, in words ("network block read")
  Json values = Json::object();
  std::vector<NotTaken> not_taken;  // settings set: the fields whose read-back differs
  // settings set stopped after it began writing: what went through, what the reader now holds
  // as far as known, and how to recover; in words for the message. Null / empty otherwise.
  Json partial;
  std::string partial_text;
  // doctor: the reader answered, and something is wrong with it (the values name the findings).
  bool has_findings = false;
  // settings set: what the settings check found in the settings as they would stand (an
  // array, empty when nothing; null when the check did not run), and whether --strict
  // refused the write for it, nothing written.
  Json check_findings;
  bool refused = false;

  bool ok() const { return result == 0 && not_taken.empty() && !refused; }
  Failure failure() const;

  // Runs one step: records `result` and `what` when it failed. True on success.
  bool step_ok(int step_result, std::string what);
};

}  // namespace quennet::cli
