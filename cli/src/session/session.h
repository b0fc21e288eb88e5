// One reader from opening its link to closing it: the session chooses the link's mode once for
// the whole run, runs the command (or the doctor's diagnosis) and returns one report. It is
// the only writer of a report's failure, its reply and the reply's status.
#pragma once

#include "commands/command_table.h"
#include "doctor/diagnosis.h"
#include "input/reader_name.h"
#include "session/reader_link.h"
#include "session/reader_report.h"

namespace quennet::cli {

// What the run asked of the links: --trace, --dry-run, and whether it is one reader's.
struct SessionOptions {
  bool trace = false;
  bool dry_run = false;
  bool one_reader = true;
};

class Session {
 public:
  explicit Session(SessionOptions options) : options_(options) {}

  // The command on one reader. Throws what the command throws (out of memory, threads).
  ReaderReport run(const ReaderJob& job, const CommandSpec& command, const Runner& runner) const;
  // The same, a failure of the program itself reported as the reader's (a fleet's other
  // readers still report).
  ReaderReport run_guarded(const ReaderJob& job, const CommandSpec& command, const Runner& runner) const;
  // A dry run's report from frames composed without a link.
  ReaderReport planned(const ReaderJob& job, const CommandSpec& command, const Planner& plan) const;
  // The doctor's whole diagnosis of one reader, each speed's link opened as this session opens links.
  Diagnosis diagnose(const ReaderName& reader, int address, int exchanges) const;

  bool dry_run() const { return options_.dry_run; }

 private:
  // The one choice of a link's mode. A dry run has no reader; --trace relays every frame to
  // standard error. Otherwise one reader goes through the quiet relay, where it keeps the
  // link's timing, so that a refusal names the reader's status byte and the doctor sees late
  // and stray bytes; a fleet keeps its links direct (a relay would be a second thread per
  // reader in flight), but for a command that shows its reply.
  LinkMode mode_for(const ReaderName& reader, bool shows_reply) const;
  ReaderReport report_head(const ReaderJob& job, const CommandSpec& command) const;

  SessionOptions options_;
};

// Whether a quiet relay leaves the library's exchanges as they are on this reader's link: a
// TCP link, or a serial one relayed through a pseudo-terminal. Where a serial link would be
// relayed as a TCP one (Windows), its time-outs would be the TCP link's: it stays direct.
bool relay_keeps_timing(const ReaderName& reader);

}  // namespace quennet::cli
