// Running a command on one reader; see session.h.
#include "session/session.h"

#include "input/typed_text.h"
#include "platform/platform.h"

#include <frame.h>

namespace quennet::cli {
namespace {

// The status byte of a whole reply frame that refused the command.
std::optional<std::uint8_t> refusal_status(const ReaderReport& report) {
  const std::vector<std::uint8_t>& reply = report.reply;
  // Any failure other than BadReply with QUENNET_ERR_REPLY yields no status, even when reply bytes
  // were kept.
  if (report.failure != Failure::BadReply || report.result != QUENNET_ERR_REPLY) return std::nullopt;
  // The size test must come first, since the tests after it index into the reply. A frame cut
  // short is rejected too, because its status byte could belong to a damaged reply.
  if (reply.size() <= frame::kStatusAt || reply[frame::kHeaderAt] != frame::kReplyHeader ||
      reply.size() < frame::reply_size(reply[frame::kLengthAt]) || reply[frame::kStatusAt] == 0)
    return std::nullopt;
  return reply[frame::kStatusAt];
}

}  // namespace

bool relay_keeps_timing(const ReaderName& reader) {
  return reader.kind == ReaderName::Kind::Tcp || platform::has_pty();
}

LinkMode Session::mode_for(const ReaderName& reader, bool shows_reply) const {
  // A dry run wins over tracing: with both options set the link is DryRun, so no reader is opened.
  if (options_.dry_run) return LinkMode::DryRun;
  if (options_.trace) return LinkMode::Trace;
  // The timing condition applies to both reasons for capturing. In a fleet, a command that shows
  // its reply gets Capture over TCP, but Direct over a serial link on a platform without
  // pseudo-terminals.
  return (options_.one_reader || shows_reply) && relay_keeps_timing(reader) ? LinkMode::Capture : LinkMode::Direct;
}

ReaderReport Session::report_head(const ReaderJob& job, const CommandSpec& command) const {
  ReaderReport report;
  report.name = job.name;
  report.reader = job.reader.text();
  report.addr = job.addr;
  report.command = std::string(command.path);
  report.dry_run = options_.dry_run;
  report.warnings = job.warnings;
  return report;
}

ReaderReport Session::run(const ReaderJob& job, const CommandSpec& command, const Runner& runner) const {
  ReaderReport report = report_head(job, command);
  const bool shows_reply = (command.extras & extras::kShowsReply) != 0;
  ReaderLink link;
  const int opened =
      link.open(job.reader, mode_for(job.reader, shows_reply), job.name.empty() ? report.reader : job.name);
  if (opened != QUENNET_OK) {
    report.failure = failure_of_open(opened);
    report.result = opened;
    report.step = open_step(job.reader);
    return report;
  }
  // Must precede the runner: until it is set, commands go to the broadcast address.
  link.reader().set_address(job.addr);
  report.outcome = runner(CommandTarget{link.reader(), report.dry_run}, job.per_reader);
  // Closed before the reply and frames are collected, so the relay has finished with the exchange
  // and the trace lines are out.
  link.close();
  report.reply = link.last_reply();
  report.dry_frames = link.dry_run_frames();
  // The reply as it came where the relay saw it, else as the exchange returned it.
  const std::vector<std::uint8_t>& shown = report.reply.empty() ? report.outcome.reply : report.reply;
  // A dry run's reply is the relay's own made-up answer, so it is not shown as a reading.
  if (shows_reply && !report.dry_run && !shown.empty()) {
    report.outcome.readings["reply"] = hex_text(shown.data(), shown.size());
    // Unlike refusal_status, this gives the status of a success (0) as well, and of a frame that
    // broke off after its status byte.
    if (shown.size() > frame::kStatusAt && shown[frame::kHeaderAt] == frame::kReplyHeader)
      report.outcome.readings["status"] = shown[frame::kStatusAt];
  }
  // The check on the settings as they would stand replaces the one on the values given.
  if (!report.outcome.check_findings.is_null())
    report.warnings = report.outcome.check_findings.empty() ? Json() : report.outcome.check_findings;
  report.failure = report.outcome.failure();
  report.result = report.outcome.result;
  report.step = report.outcome.step;
  // Comes last because refusal_status reads the failure, result and reply already stored in the
  // report.
  report.refusal_status = refusal_status(report);
  return report;
}

ReaderReport Session::run_guarded(const ReaderJob& job, const CommandSpec& command, const Runner& runner) const {
  try {
    return run(job, command, runner);
  } catch (const std::exception& error) {
    // Out of threads or memory for this reader: the others still report.
    ReaderReport report = report_head(job, command);
    // report_head filled in the dry run flag and the warnings; both are reset so that the report
    // carries the internal failure alone.
    report.dry_run = false;
    report.warnings = Json();
    report.failure = Failure::Internal;
    report.step = error.what();
    return report;
  }
}

ReaderReport Session::planned(const ReaderJob& job, const CommandSpec& command, const Planner& plan) const {
  ReaderReport report = report_head(job, command);
  // No link is opened and no runner is called, so failure and result keep their defaults of None
  // and 0.
  report.dry_frames = plan(job.addr, job.per_reader);
  return report;
}

Diagnosis Session::diagnose(const ReaderName& reader, int address, int exchanges) const {
  const DoctorLinkOpener open = [this](ReaderLink& link, const ReaderName& at) {
    // The mode is chosen anew for each link the diagnosis opens, and the reader's full name labels
    // the trace lines.
    return link.open(at, mode_for(at, false), at.text());
  };
  return diagnose_reader(open, reader, address, exchanges);
}

}  // namespace quennet::cli
