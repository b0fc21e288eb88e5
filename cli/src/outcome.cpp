// Classes of failure; see outcome.h.
#include "outcome.h"

#include <quennet/quennet.h>

namespace quennet::cli {
namespace {

// Each row ties a failure class to its exit status, JSON name and message words, so the three
// lookups below draw on the same row.
struct FailureEntry {
  Failure failure;
  int status;
  const char* name;
  const char* words;
};

// CheckRefused shares status 2 with bad arguments, so only its name and words tell the two apart.
constexpr FailureEntry kFailures[] = {
    {Failure::None, exit_status::kOk, "none", "success"},
    {Failure::OpenFailed, exit_status::kOpenFailed, "open_failed", "the link could not be opened"},
    {Failure::NoAnswer, exit_status::kNoAnswer, "no_answer", "the reader did not answer"},
    {Failure::BadReply, exit_status::kBadReply, "bad_reply", "the reader refused the command or sent a bad reply"},
    {Failure::NotTaken, exit_status::kNotTaken, "not_taken", "values read back differ from those written"},
    {Failure::Internal, exit_status::kInternal, "internal", "internal error"},
    {Failure::CheckRefused, exit_status::kUsage, "check_refused",
     "--strict: the settings as they would stand cannot work on the reader's network; nothing was written"},
};

const FailureEntry& entry_of(Failure failure) {
  for (const FailureEntry& entry : kFailures)
    if (entry.failure == failure) return entry;
  // Picks the Internal row by position, so a row inserted above it would change this fallback. A
  // class without a row gives status 70 and "internal".
  return kFailures[5];
}

}  // namespace

Failure failure_of_open(int result) { return result == QUENNET_OK ? Failure::None : Failure::OpenFailed; }

Failure failure_of_command(int result) {
  switch (result) {
    case QUENNET_OK:
      return Failure::None;
    case QUENNET_ERR_SEND:
    case QUENNET_ERR_RECEIVE:
      return Failure::NoAnswer;
    case QUENNET_ERR_REPLY:
    case QUENNET_ERR_CHECKSUM:
      return Failure::BadReply;
    default:
      // The arguments were checked before anything was sent: any other result is ours.
      return Failure::Internal;
  }
}

int exit_status_of(Failure failure) { return entry_of(failure).status; }
const char* failure_name(Failure failure) { return entry_of(failure).name; }
const char* failure_words(Failure failure) { return entry_of(failure).words; }

// A failed step outranks a refusal, and a refusal outranks read-back differences: a checksum error
// with entries in not_taken gives BadReply. OpenFailed never comes from here, and has_findings has
// no effect.
Failure Outcome::failure() const {
  if (result != 0) return failure_of_command(result);
  if (refused) return Failure::CheckRefused;
  return not_taken.empty() ? Failure::None : Failure::NotTaken;
}

// Success leaves an earlier failure recorded, but a second failure overwrites it, so the first
// survives only if the caller stops there.
bool Outcome::step_ok(int step_result, std::string what) {
  if (step_result == QUENNET_OK) return true;
  result = step_result;
  step = std::move(what);
  return false;
}

}  // namespace quennet::cli
