// Running a command on one reader and reporting it; see report.h.
#include "report.h"

#include "platform.h"
#include "values.h"

#include "os/os.h"

#include <frame.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace quennet::cli {
namespace {

// Runs one command on one reader and turns the result into text or JSON. run_on_reader opens the
// link, hands it to the runner, closes it and gathers everything into a ReaderReport; the
// functions after it only read that report. refusal_status decides from the kept reply whether the
// reader refused the command, and failure_message, doctor_command and report_json all rely on its
// answer. A dry run carries frames where a real run carries values.
std::string frame_text(const std::vector<std::uint8_t>& frame) { return hex_text(frame.data(), frame.size(), true); }

}  // namespace

std::string value_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Blanks go only between items, so an empty list gives an empty text. Numbers, booleans, null
  // and objects fall through to json_text.
  if (value.is_array()) {
    std::string text;
    for (const Json& item : value) text += (text.empty() ? "" : " ") + value_text(item);
    return text;
  }
  return json_text(value);
}

// The device a serial name led to: "COM77" gives the device the library's port mapping names.
std::string open_step(const ReaderName& reader) {
  if (reader.kind == ReaderName::Kind::Tcp) return "connecting to " + reader.ip + ":" + std::to_string(reader.port);
  char path[os::kPortPathSize];
  // A name that resolves to nothing is shown as the user gave it, since `path` holds no device to
  // name.
  if (!os::resolve_port_name(reader.device.c_str(), path, sizeof path))
    return "opening " + reader.device + ", which names no serial device here";
  std::string step = "opening " + std::string(path);
  std::error_code error;
  // read_symlink reports an error for a path that is no link, which is the normal case for a plain
  // device: the step then names the path alone.
  const std::filesystem::path target = std::filesystem::read_symlink(path, error);
  if (!error) step += " (a link to " + target.string() + ")";
  return step;
}

bool relay_keeps_timing(const ReaderName& reader) {
  return reader.kind == ReaderName::Kind::Tcp || platform::has_pty();
}

ReaderReport run_on_reader(const ReaderJob& job, LinkMode mode, const CommandSpec& command, const Runner& runner) {
  ReaderReport report;
  report.name = job.name;
  // Must stay the full name: doctor_command tests it for the "serial:" prefix and repeats it after
  // --reader.
  report.reader = job.reader.text();
  report.addr = job.addr;
  report.command = std::string(command.path);
  report.dry_run = mode == LinkMode::DryRun;
  report.warnings = job.warnings;

  // A command that shows its reply needs the relay that keeps it.
  if (mode == LinkMode::Direct && (command.extras & extras::kShowsReply) && relay_keeps_timing(job.reader))
    mode = LinkMode::Capture;
  ReaderLink link;
  const int opened = link.open(job.reader, mode, job.name.empty() ? report.reader : job.name);
  // The runner is not called when the link fails to open, so the outcome stays at its defaults,
  // while the warnings copied from the job still reach the report.
  if (opened != QUENNET_OK) {
    report.failure = Failure::OpenFailed;
    report.result = opened;
    report.step = open_step(job.reader);
    return report;
  }
  const Link handles{link.hCom(), link.sock(), job.addr, report.dry_run};
  report.outcome = runner(handles, job.per_reader);
  // The reply and the dry run's frames are read only after the close, when the command's exchanges
  // are over.
  link.close();
  report.reply = link.last_reply();
  // These join the runner's own values, so text and JSON show them like any other reading.
  if ((command.extras & extras::kShowsReply) && !report.dry_run && !report.reply.empty()) {
    report.outcome.values["reply"] = hex_text(report.reply.data(), report.reply.size());
    // The size is tested before any byte is read. Unlike refusal_status, this shows a status of 0
    // too, and does not ask for a whole frame.
    if (report.reply.size() > frame::kStatusAt && report.reply[frame::kHeaderAt] == frame::kReplyHeader)
      report.outcome.values["status"] = report.reply[frame::kStatusAt];
  }
  // The check on the settings as they would stand replaces the one on the values given.
  if (!report.outcome.check_findings.is_null())
    report.warnings = report.outcome.check_findings.empty() ? Json() : report.outcome.check_findings;
  // Taken from the outcome only now: until here report.failure is None, as the struct sets it.
  report.failure = report.outcome.failure();
  report.result = report.outcome.result;
  report.step = report.outcome.step;
  report.dry_frames = link.dry_run_frames();
  return report;
}

std::optional<std::uint8_t> ReaderReport::refusal_status() const {
  // Other failures may also leave a reply in the report; only a bad reply with this result can be
  // a refusal.
  if (failure != Failure::BadReply || result != QUENNET_ERR_REPLY) return std::nullopt;
  // The order matters: the length byte is read only once the reply is known to reach past the
  // status byte. A reply shorter than its length byte announces is no refusal, extra bytes after
  // the frame are allowed, and status 0 refuses nothing.
  if (reply.size() <= frame::kStatusAt || reply[frame::kHeaderAt] != frame::kReplyHeader ||
      reply.size() < frame::reply_size(reply[frame::kLengthAt]) || reply[frame::kStatusAt] == 0)
    return std::nullopt;
  return reply[frame::kStatusAt];
}

std::string failure_message(const ReaderReport& report) {
  std::string text = report.reader + ": " + report.command + ": ";
  if (const auto status = report.refusal_status()) {
    // "0x05" and its terminator take 5 of the 8 bytes; a one-byte status never needs more.
    char hex_status[8];
    std::snprintf(hex_status, sizeof hex_status, "0x%02X", *status);
    text += std::string("the reader refused the command with status ") + hex_status;
  } else {
    text += failure_words(report.failure);
  }
  // warnings holds what run_on_reader left there: the outcome's check findings if it had any, else
  // the job's. A null or empty list adds no brackets.
  if (report.failure == Failure::CheckRefused) {
    const char* separator = " (";
    for (const Json& finding : report.warnings) {
      text += separator + finding["id"].get<std::string>();
      separator = ", ";
    }
    return text + (report.warnings.empty() ? "" : ")");
  }
  if (report.failure == Failure::NotTaken) {
    // Gives ": A written 1, read back 2; B written 3, read back 4" for two fields.
    const char* separator = ": ";
    for (const NotTaken& field : report.outcome.not_taken) {
      text += separator + field.field + " written " + value_text(field.written) + ", read back " +
              value_text(field.read);
      separator = "; ";
    }
    return text;
  }
  text += " (" + report.step + ": " + Quennet_ResultText(report.result) + ", result " + std::to_string(report.result);
  if (report.failure == Failure::BadReply && !report.reply.empty())
    text += "; reply " + hex_text(report.reply.data(), report.reply.size(), true);
  text += ")";
  if (!report.outcome.partial_text.empty()) text += "; " + report.outcome.partial_text;
  return text;
}

std::string check_findings_text(const ReaderReport& report, const std::string& who) {
  // Null, meaning no such check was made, is no array and ends here too.
  if (report.dry_run || !report.outcome.check_findings.is_array()) return {};
  const bool refused = report.failure == Failure::CheckRefused;
  std::string text;
  for (const Json& finding : report.outcome.check_findings)
    text += "quennet: " + std::string(refused ? "" : "warning: ") + who + finding["text"].get<std::string>() + " (" +
            finding["id"].get<std::string>() + ")\n";
  return text;
}

std::string doctor_command(const ReaderReport& report) {
  const bool serial = report.reader.rfind("serial:", 0) == 0;
  const bool link_fault =
      report.failure == Failure::OpenFailed || report.failure == Failure::NoAnswer ||
      (serial && report.failure == Failure::BadReply && !report.refusal_status().has_value());
  // A dry run gets no doctor command even when it failed.
  if (!link_fault || report.dry_run) return {};
  // The address is added only when it differs from the default, which keeps the command short and
  // still pointed at the same reader.
  return "quennet doctor --reader " + report.reader +
         (report.addr == kDefaultReaderAddr ? "" : " --addr " + std::to_string(report.addr));
}

std::string failure_text(const ReaderReport& report) {
  const std::string doctor = doctor_command(report);
  return failure_message(report) + (doctor.empty() ? "" : "; " + doctor + " tells why");
}

Json report_json(const ReaderReport& report) {
  Json json;
  if (!report.name.empty()) json["name"] = report.name;
  json["reader"] = report.reader;
  json["addr"] = report.addr;
  json["command"] = report.command;
  // "ok" follows the failure alone; findings show through exit_status further down.
  json["ok"] = report.failure == Failure::None;
  json["result"] = report.result;
  json["result_text"] = Quennet_ResultText(report.result);
  if (report.failure != Failure::None) {
    json["failure"] = failure_name(report.failure);
    json["exit_status"] = exit_status_of(report.failure);
    json["error"] = failure_message(report);
    if (report.failure == Failure::BadReply && !report.reply.empty())
      json["reply"] = hex_text(report.reply.data(), report.reply.size());
    if (const auto status = report.refusal_status()) json["reply_status"] = *status;
  }
  // Programs get each field's key and its values as JSON; failure_message words the same entries
  // with `field` and value_text.
  if (!report.outcome.not_taken.empty()) {
    Json fields = Json::array();
    for (const NotTaken& field : report.outcome.not_taken)
      fields.push_back({{"field", field.key}, {"written", field.written}, {"read", field.read}});
    json["not_taken"] = fields;
  }
  // Assigning to a key that exists replaces its value in place, so the object never holds two
  // exit_status entries.
  if (report.outcome.has_findings && !report.dry_run) json["exit_status"] = exit_status::kFoundWithFindings;
  if (!report.outcome.partial.is_null()) json["partial"] = report.outcome.partial;
  if (!report.warnings.is_null()) json["warnings"] = report.warnings;
  if (report.dry_run) {
    json["dry_run"] = true;
    Json frames = Json::array();
    for (const auto& frame : report.dry_frames) frames.push_back(hex_text(frame.data(), frame.size()));
    json["frames"] = frames;
  } else {
    json["values"] = report.outcome.values;
  }
  return json;
}

std::string report_text_block(const ReaderReport& report) {
  std::string text;
  if (report.dry_run) {
    for (const auto& frame : report.dry_frames) text += "would send " + frame_text(frame) + "\n";
    return text;
  }
  // The failure is not looked at here: whatever values the outcome holds are shown.
  for (const auto& [key, value] : report.outcome.values.items()) text += key + ": " + value_text(value) + "\n";
  return text;
}

std::string report_text_line(const ReaderReport& report) {
  std::string text = report.name + ": ";
  if (report.failure != Failure::None) return text + "failed (" + failure_name(report.failure) + "): " +
                                              failure_text(report);
  if (report.dry_run) {
    text += "would send";
    // Frames are parted by " | " because frame_text is asked for a spaced form: two frames give
    // "would send A | B".
    for (std::size_t at = 0; at < report.dry_frames.size(); ++at)
      text += (at == 0 ? " " : " | ") + frame_text(report.dry_frames[at]);
    return text;
  }
  text += report.outcome.has_findings ? "with findings" : "ok";
  for (const auto& [key, value] : report.outcome.values.items()) {
    const std::string shown = value_text(value);
    // Only a blank brings quotes, so a plain value such as 12 stays key=12.
    text += " " + key + "=" + (shown.find(' ') == std::string::npos ? shown : "\"" + shown + "\"");
  }
  return text;
}

}  // namespace quennet::cli
