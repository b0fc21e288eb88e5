// Every way a run of the program can end, in one table: its exit status, its name in JSON
// (a value, and a key of the fleet's summary), its words for messages, the library's results
// that give it, and its line in --help's exit-status list. Whatever picks a status, names a
// failure or classes a library result reads this table.
#pragma once

#include <quennet/quennet.h>

#include <array>
#include <initializer_list>
#include <string>

namespace quennet::cli {

enum class Failure {
  None,               // success
  SomeReadersFailed,  // fleet: the summary says which
  NoReaderFound,      // discover: no address of the ranges answered as a reader
  Usage,              // bad arguments or inventory; nothing was sent
  CheckRefused,       // settings set --strict refused: nothing written
  OpenFailed,         // the link could not be opened
  NoAnswer,           // the reader did not answer
  BadReply,           // the reader refused the command or sent a bad reply
  NotTaken,           // settings set: a value read back differs
  WithFindings,       // doctor: the reader answered; the report says what is wrong
  Internal,           // the program itself failed
  OutputFailed,       // standard output could not be written
};

struct FailureRow {
  Failure failure;
  int exit_status;
  const char* name;   // "open_failed": one style with every other JSON key
  const char* words;  // the class in words, for messages
  // The library's results of a command's exchange that give this class (none where no result does).
  std::array<int, 2> results;
  // The exit status's line in --help (empty where an earlier row of the same status has it).
  const char* help;
};

inline constexpr int kNoResult = 1;  // no library result is 1

inline constexpr FailureRow kFailureTable[] = {
    {Failure::None, 0, "none", "success", {QUENNET_OK, kNoResult}, "success"},
    {Failure::SomeReadersFailed,
     1,
     "some_failed",
     "one or more readers failed",
     {kNoResult, kNoResult},
     "fleet: one or more readers failed (their lines and the summary say which);\n"
     "      discover: no reader answered"},
    {Failure::NoReaderFound, 1, "no_reader_found", "no reader answered", {kNoResult, kNoResult}, ""},
    {Failure::Usage,
     2,
     "usage",
     "bad arguments or inventory; nothing was sent",
     {kNoResult, kNoResult},
     "usage: bad arguments or inventory; nothing was sent (settings set --strict refusing\n"
     "      settings that cannot work: nothing was written)"},
    {Failure::CheckRefused,
     2,
     "check_refused",
     "--strict: the settings as they would stand cannot work on the reader's network; nothing was written",
     {kNoResult, kNoResult},
     ""},
    {Failure::OpenFailed,
     3,
     "open_failed",
     "the link could not be opened",
     {kNoResult, kNoResult},
     "the link could not be opened (refused, no answer to the connection, no such device, busy)"},
    {Failure::NoAnswer,
     4,
     "no_answer",
     "the reader did not answer",
     {QUENNET_ERR_SEND, QUENNET_ERR_RECEIVE},
     "the reader did not answer (doctor: no reader answered at any speed)"},
    {Failure::BadReply,
     5,
     "bad_reply",
     "the reader refused the command or sent a bad reply",
     {QUENNET_ERR_REPLY, QUENNET_ERR_CHECKSUM},
     "the reader refused the command or sent a bad reply (checksum, header, length)"},
    {Failure::NotTaken,
     6,
     "not_taken",
     "values read back differ from those written",
     {kNoResult, kNoResult},
     "settings set: a value read back differs from the one written"},
    {Failure::WithFindings,
     7,
     "with_findings",
     "the reader answered, and the report lists what is wrong",
     {kNoResult, kNoResult},
     "doctor: the reader answered, and the report lists what is wrong (fleet: every reader\n"
     "      answered, some with findings)"},
    {Failure::Internal, 70, "internal", "internal error", {kNoResult, kNoResult}, "internal error"},
    {Failure::OutputFailed,
     74,
     "output_failed",
     "the output could not be written",
     {kNoResult, kNoResult},
     "the output could not be written (a full disk, a closed pipe); the command may have run"},
};

constexpr const FailureRow& failure_row(Failure failure) {
  for (const FailureRow& row : kFailureTable)
    if (row.failure == failure) return row;
  return failure_row(Failure::Internal);
}

constexpr int exit_status_of(Failure failure) { return failure_row(failure).exit_status; }
constexpr const char* failure_name(Failure failure) { return failure_row(failure).name; }
constexpr const char* failure_words(Failure failure) { return failure_row(failure).words; }

// The class of a command's library result: the row that lists it; any result no row lists is
// ours (the arguments were checked before anything was sent).
constexpr Failure failure_of_command(int result) {
  for (const FailureRow& row : kFailureTable)
    for (int listed : row.results)
      if (listed == result) return row.failure;
  return Failure::Internal;
}

// Any result of opening a link other than success.
constexpr Failure failure_of_open(int result) { return result == QUENNET_OK ? Failure::None : Failure::OpenFailed; }

// --help's "Exit status:" list, one status a line, each with its words.
std::string exit_status_help();

}  // namespace quennet::cli
