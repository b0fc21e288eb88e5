// A reader's report to text and JSON; see report_render.h.
#include "render/report_render.h"

#include "input/typed_text.h"

#include <quennet/quennet.h>

#include <cstdio>

namespace quennet::cli {
namespace {

// Turns a finished ReaderReport, without changing it, into what is shown: a block of text, a
// fleet's line, one JSON object or a failure in words. failure_message is the common core:
// report_json stores it as "error", while failure_text adds the command from doctor_command and
// feeds the fleet's line. Readings pass through value_text for people and go unchanged into the
// JSON. A dry run shows its frames in place of readings.
std::string frame_text(const std::vector<std::uint8_t>& frame) { return hex_text(frame.data(), frame.size(), true); }

}  // namespace

std::string value_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Each item goes through value_text again, so nested lists flatten: [1, [2, 3]] gives "1 2 3".
  if (value.is_array()) {
    std::string text;
    for (const Json& item : value) text += (text.empty() ? "" : " ") + value_text(item);
    return text;
  }
  return json_text(value);
}

// `who` is joined straight to the finding's text, so the caller brings any separator. Each finding
// needs a string "id" and "text": operator[] on a const Json cannot add a missing key. Null
// findings give an empty text.
std::string findings_lines(const Json& findings, const std::string& who, bool refused) {
  std::string text;
  for (const Json& finding : findings)
    text += "quennet: " + std::string(refused ? "" : "warning: ") + who + finding["text"].get<std::string>() + " (" +
            finding["id"].get<std::string>() + ")\n";
  return text;
}

std::string failure_message(const ReaderReport& report) {
  std::string text = report.reader + ": " + report.command + ": ";
  if (const auto status = report.refusal_status) {
    char hex_status[8];
    std::snprintf(hex_status, sizeof hex_status, "0x%02X", *status);
    text += std::string("the reader refused the command with status ") + hex_status;
  } else {
    text += failure_words(report.failure);
  }
  // This case and NotTaken return before the step and the library's result are added: their reason
  // lies in the findings or the fields, not in an exchange.
  if (report.failure == Failure::CheckRefused) {
    // The first finding opens the bracket, so with no findings there is none to close. The ids a
    // and b give " (a, b)".
    const char* separator = " (";
    for (const Json& finding : report.warnings) {
      text += separator + finding["id"].get<std::string>();
      separator = ", ";
    }
    return text + (report.warnings.empty() ? "" : ")");
  }
  if (report.failure == Failure::NotTaken) {
    const char* separator = ": ";
    for (const NotTaken& field : report.outcome.not_taken) {
      text +=
          separator + field.field + " written " + value_text(field.written) + ", read back " + value_text(field.read);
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
  if (report.dry_run || !report.outcome.check_findings.is_array()) return {};
  return findings_lines(report.outcome.check_findings, who, report.failure == Failure::CheckRefused);
}

std::string doctor_command(const ReaderReport& report) {
  const bool serial = report.reader.rfind("serial:", 0) == 0;
  // A bad reply counts only on a serial line, and only without a refusal status: a reader that
  // refused a command was reached.
  const bool link_fault = report.failure == Failure::OpenFailed || report.failure == Failure::NoAnswer ||
                          (serial && report.failure == Failure::BadReply && !report.refusal_status.has_value());
  if (!link_fault || report.dry_run) return {};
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
  json["ok"] = report.failure == Failure::None;
  json["result"] = report.result;
  json["result_text"] = Quennet_ResultText(report.result);
  if (report.failure != Failure::None) {
    json["failure"] = failure_name(report.failure);
    json["exit_status"] = exit_status_of(report.failure);
    json["error"] = failure_message(report);
    if (report.failure == Failure::BadReply && !report.reply.empty())
      json["reply"] = hex_text(report.reply.data(), report.reply.size());
    if (const auto status = report.refusal_status) json["reply_status"] = *status;
  }
  if (!report.outcome.not_taken.empty()) {
    Json fields = Json::array();
    for (const NotTaken& field : report.outcome.not_taken)
      fields.push_back({{"field", field.key}, {"written", field.written}, {"read", field.read}});
    json["not_taken"] = fields;
  }
  // Findings are no failure: "ok" depends on report.failure alone, so it can be true beside this
  // exit status. After a failure, this replaces the status set above.
  if (report.outcome.has_findings && !report.dry_run) json["exit_status"] = exit_status_of(Failure::WithFindings);
  if (!report.outcome.partial.is_null()) json["partial"] = report.outcome.partial;
  // Only null leaves the key out; an empty list would still be written.
  if (!report.warnings.is_null()) json["warnings"] = report.warnings;
  if (report.dry_run) {
    json["dry_run"] = true;
    Json frames = Json::array();
    for (const auto& frame : report.dry_frames) frames.push_back(hex_text(frame.data(), frame.size()));
    json["frames"] = frames;
  } else {
    json["values"] = report.outcome.readings;
  }
  return json;
}

std::string report_text_block(const ReaderReport& report) {
  std::string text;
  if (report.dry_run) {
    for (const auto& frame : report.dry_frames) text += "would send " + frame_text(frame) + "\n";
    return text;
  }
  for (const auto& [key, value] : report.outcome.readings.items()) text += key + ": " + value_text(value) + "\n";
  return text;
}

std::string report_text_line(const ReaderReport& report) {
  std::string text = report.name + ": ";
  // Tested before dry_run, so a dry run that failed shows its failure and not its frames.
  if (report.failure != Failure::None)
    return text + "failed (" + failure_name(report.failure) + "): " + failure_text(report);
  if (report.dry_run) {
    text += "would send";
    for (std::size_t at = 0; at < report.dry_frames.size(); ++at)
      text += (at == 0 ? " " : " | ") + frame_text(report.dry_frames[at]);
    return text;
  }
  text += report.outcome.has_findings ? "with findings" : "ok";
  for (const auto& [key, value] : report.outcome.readings.items()) {
    const std::string shown = value_text(value);
    // Quotes keep a value with blanks in one piece on the line: the list [1, 2] shows as key="1
    // 2".
    text += " " + key + "=" + (shown.find(' ') == std::string::npos ? shown : "\"" + shown + "\"");
  }
  return text;
}

}  // namespace quennet::cli
