// Running a command on one reader and reporting it; see report.h.
#include "report.h"

#include "values.h"

namespace quennet::cli {
namespace {

std::string value_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) {
    std::string text;
    for (const Json& item : value) text += (text.empty() ? "" : " ") + value_text(item);
    return text;
  }
  return json_text(value);
}

std::string frame_text(const std::vector<std::uint8_t>& frame) { return hex_text(frame.data(), frame.size(), true); }

}  // namespace

ReaderReport run_on_reader(const ReaderJob& job, LinkMode mode, const CommandSpec& command, const Runner& runner) {
  ReaderReport report;
  report.name = job.name;
  report.reader = job.reader.text();
  report.addr = job.addr;
  report.command = std::string(command.path);
  report.dry_run = mode == LinkMode::DryRun;

  ReaderLink link;
  const int opened = link.open(job.reader, mode, job.name.empty() ? report.reader : job.name);
  if (opened != QUENNET_OK) {
    report.failure = Failure::OpenFailed;
    report.result = opened;
    report.step = "opening the link";
    return report;
  }
  const Link handles{link.hCom(), link.sock(), job.addr, report.dry_run};
  report.outcome = runner(handles, job.per_reader);
  link.close();
  report.failure = report.outcome.failure();
  report.result = report.outcome.result;
  report.step = report.outcome.step;
  report.dry_frames = link.dry_run_frames();
  return report;
}

std::string failure_message(const ReaderReport& report) {
  std::string text = report.reader + ": " + report.command + ": " + failure_words(report.failure);
  if (report.failure == Failure::NotTaken) {
    text += ":";
    for (const std::string& field : report.outcome.not_taken) text += " " + field;
    return text;
  }
  text += " (" + report.step + ": " + Quennet_ResultText(report.result) + ", result " +
          std::to_string(report.result) + ")";
  if (!report.outcome.partial_text.empty()) text += "; " + report.outcome.partial_text;
  return text;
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
  }
  if (!report.outcome.not_taken.empty()) json["not_taken"] = report.outcome.not_taken;
  if (!report.outcome.partial.is_null()) json["partial"] = report.outcome.partial;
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
  for (const auto& [key, value] : report.outcome.values.items()) text += key + ": " + value_text(value) + "\n";
  return text;
}

std::string report_text_line(const ReaderReport& report) {
  std::string text = report.name + ": ";
  if (report.failure != Failure::None) return text + "failed (" + failure_name(report.failure) + "): " +
                                              failure_message(report);
  if (report.dry_run) {
    text += "would send";
    for (std::size_t at = 0; at < report.dry_frames.size(); ++at)
      text += (at == 0 ? " " : " | ") + frame_text(report.dry_frames[at]);
    return text;
  }
  text += "ok";
  for (const auto& [key, value] : report.outcome.values.items()) {
    const std::string shown = value_text(value);
    text += " " + key + "=" + (shown.find(' ') == std::string::npos ? shown : "\"" + shown + "\"");
  }
  return text;
}

}  // namespace quennet::cli
