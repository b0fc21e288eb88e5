// A diagnosis to text and JSON; see diagnosis_render.h.
#include "render/diagnosis_render.h"

#include "render/report_render.h"

#include <algorithm>
#include <string_view>

namespace quennet::cli {
namespace {

// Renders a diagnosis as JSON and as labelled lines of text, and a reader's doctor figures as one
// flat object of readings. diagnosis_json and diagnosis_text walk the same Diagnosis, and both
// leave out address, firmware, exchanges and settings when no reader was found. Round trips reach
// each output through round_trips_of, which fills a RoundTrips with values already rounded, so the
// outputs agree on them.
struct RoundTrips {
  double min = 0, median = 0, max = 0;
};

// Milliseconds to two decimals, as the report shows them.
double ms_rounded(double ms) { return static_cast<double>(static_cast<long>(ms * 100 + 0.5)) / 100; }

// Returns false when nothing was answered and leaves `trips` untouched, so callers must check
// before using it. A copy is sorted, which keeps the caller's figures in their order. For an even
// count the median is the upper of the two middle values: 2, 3, 5, 9 gives index 4 / 2 = 2, so 5.
bool round_trips_of(const ExchangeFigures& figures, RoundTrips& trips) {
  if (figures.round_trips.empty()) return false;
  std::vector<double> times = figures.round_trips;
  std::sort(times.begin(), times.end());
  // ms_rounded adds a half and truncates: 12.346 becomes 1235.1, then 1235, then 12.35. That
  // rounds to the nearest value only for times of zero or more.
  trips = {ms_rounded(times.front()), ms_rounded(times[times.size() / 2]), ms_rounded(times.back())};
  return true;
}

// A number as the JSON shows it.
std::string number_text(double value) { return json_text(Json(value)); }

// The keys depend on the kind of link. A TCP link has "connect" only when that text is not empty;
// link_text words the empty case as "connected in".
Json link_json(const LinkRecord& link) {
  if (link.tcp) {
    Json json{{"kind", "tcp"}, {"connect_ms", link.connect_ms}};
    if (!link.connect.empty()) json["connect"] = link.connect;
    return json;
  }
  // Starts as an array so that a link with no attempts shows [] and not null.
  Json tried = Json::array();
  for (const LinkRecord::Attempt& attempt : link.tried)
    tried.push_back({{"speed", attempt.speed}, {"result", attempt.result}});
  Json json{
      {"kind", "serial"}, {"port", link.port}, {"device", link.device}, {"address", link.address}, {"tried", tried}};
  // Speed and open are optional, and a missing value leaves its key out.
  if (link.speed) json["speed"] = *link.speed;
  if (link.open) json["open"] = {{"result", link.open->result}, {"trouble", link.open->trouble}};
  return json;
}

Json finding_json(const DoctorFinding& finding) {
  return Json{{"id", finding.id}, {"severity", finding.severity}, {"text", finding.text}};
}

// Pads the label to 11 columns so that the values line up: "address" gets four spaces. resize also
// cuts, so a label needs 10 characters or fewer to keep a space before its value. This holds for a
// finding's severity too, which diagnosis_text passes as the label.
std::string line(std::string_view label, const std::string& value) {
  std::string text(label);
  text.resize(11, ' ');
  return text + value + "\n";
}

std::string link_text(const LinkRecord& link) {
  if (link.tcp)
    return (link.connect.empty() ? std::string("connected in ") : "connection " + link.connect + " after ") +
           number_text(link.connect_ms) + " ms";
  std::string tried;
  for (const LinkRecord::Attempt& attempt : link.tried)
    tried += (tried.empty() ? "" : ", ") + std::to_string(attempt.speed) + " " + attempt.result;
  // For port COM3 on /dev/ttyS2 with speed 9600, the text begins "9600 Bd; COM3 is /dev/ttyS2;
  // tried ". Without a speed the first part drops out, and a port equal to its device is not
  // repeated.
  std::string text = link.speed ? std::to_string(*link.speed) + " Bd; " : "";
  if (!link.device.empty() && link.device != link.port) text += link.port + " is " + link.device + "; ";
  return text + "tried " + (tried.empty() ? "nothing" : tried) + " (version request to address " +
         std::to_string(link.address) + ")";
}

std::string exchanges_text(const ExchangeFigures& figures) {
  std::string text = std::to_string(figures.round_trips.size()) + " of " + std::to_string(figures.sent) + " answered";
  RoundTrips trips;
  // With no answers the round trip clause is left out, while the counts after it still appear.
  if (round_trips_of(figures, trips))
    text += "; round trip min " + number_text(trips.min) + " ms, median " + number_text(trips.median) + " ms, max " +
            number_text(trips.max) + " ms";
  text += "; wrong checksums " + std::to_string(figures.wrong_checksums);
  if (figures.relayed) text += ", late " + std::to_string(figures.late);
  return text + ", stray " + std::to_string(figures.stray) + ", no reply " + std::to_string(figures.no_reply);
}

}  // namespace

Json exchange_figures_json(const ExchangeFigures& figures) {
  RoundTrips trips;
  // The key stays in place with null when nothing was answered, unlike "late" below, which is
  // absent when it cannot be known.
  const Json round_trip_ms =
      round_trips_of(figures, trips) ? Json{{"min", trips.min}, {"median", trips.median}, {"max", trips.max}} : Json();
  Json json{{"sent", figures.sent},           {"answered", figures.round_trips.size()},
            {"round_trip_ms", round_trip_ms}, {"wrong_checksums", figures.wrong_checksums},
            {"stray", figures.stray},         {"no_reply", figures.no_reply}};
  // Without the relay a late reply cannot be told from none: both count as no reply.
  if (figures.relayed) json["late"] = figures.late;
  return json;
}

Json diagnosis_json(const Diagnosis& diagnosis) {
  Json json{{"reader", diagnosis.reader.text()}, {"found", diagnosis.found}, {"link", link_json(diagnosis.link)}};
  if (diagnosis.found) {
    json["address"] = diagnosis.address;
    json["firmware"] = diagnosis.firmware;
    json["exchanges"] = exchange_figures_json(diagnosis.exchanges);
    // Null here means a reader was found but its settings were not read; with no reader the key
    // itself is missing.
    json["settings"] = diagnosis.settings_read ? settings_json(diagnosis.settings) : Json();
  }
  Json findings = Json::array();
  for (const DoctorFinding& finding : diagnosis.findings) findings.push_back(finding_json(finding));
  json["findings"] = findings;
  json["problems"] = diagnosis.problems;
  json["next"] = diagnosis.next;
  json["exit_status"] = exit_status_of(diagnosis.failure);
  return json;
}

std::string diagnosis_text(const Diagnosis& diagnosis) {
  std::string text = line("reader", diagnosis.reader.text()) + line("link", link_text(diagnosis.link));
  if (diagnosis.found) {
    text += line("address", std::to_string(diagnosis.address) + " (its reply's address byte)");
    text += line("firmware", "V" + diagnosis.firmware);
    text += line("exchanges", exchanges_text(diagnosis.exchanges));
    // Unread settings drop the whole line here, where the JSON shows null.
    if (diagnosis.settings_read) {
      std::string settings;
      // The fields come from settings_fields(), so one added to that table appears here without a
      // change to this loop.
      for (const SettingsField& field : settings_fields())
        settings += (settings.empty() ? "" : ", ") + std::string(field.key) + " " +
                    value_text(settings_field_json(field, diagnosis.settings));
      text += line("settings", settings);
    }
  }
  for (const std::string& problem : diagnosis.problems) text += line("problem", problem);
  for (const DoctorFinding& finding : diagnosis.findings)
    text += line(finding.severity, finding.text + " (" + finding.id + ")");
  for (const std::string& step : diagnosis.next) text += line("next", step);
  return text;
}

// The counts sit beside the address instead of in an object of their own, under the same names as
// in exchange_figures_json, so a renamed or added count has to be changed in both. Of the round
// trips only the median is kept, and of each finding only its id.
Json fleet_doctor_readings(int address, const std::string& firmware, const ExchangeFigures& figures,
                           const std::vector<DoctorFinding>& findings) {
  Json readings{{"address", address},
                {"firmware", firmware},
                {"sent", figures.sent},
                {"answered", figures.round_trips.size()},
                {"wrong_checksums", figures.wrong_checksums},
                {"stray", figures.stray},
                {"no_reply", figures.no_reply}};
  if (figures.relayed) readings["late"] = figures.late;
  RoundTrips trips;
  // Both arms are wrapped in Json because a double and nullptr have no common type for the
  // conditional.
  readings["round_trip_median_ms"] = round_trips_of(figures, trips) ? Json(trips.median) : Json(nullptr);
  Json ids = Json::array();
  for (const DoctorFinding& finding : findings) ids.push_back(finding.id);
  readings["findings"] = ids;
  return readings;
}

}  // namespace quennet::cli
