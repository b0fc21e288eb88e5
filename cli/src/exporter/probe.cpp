// One probe of one reader; see probe.h.
#include "probe.h"

#include "metrics_text.h"

#include <quennet/reader.hpp>
#include <settings_check.h>

#include <system_error>
#include <variant>

namespace quennet::cli::exporter {
namespace {

// Probes one reader and renders the outcome. probe_reader() opens the link, has read_reader() fill
// the result step by step, closes the link, and only after a complete read checks the settings and
// compares them with the inventory cells. An empty failure text is what marks success along the
// way; probe_text() then turns the result into metrics, leaving out what a failed probe cannot
// vouch for.
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The reader's link, or what kept it from opening.
quennet::link open_link(const ReaderName& reader, std::error_code& ec) {
  if (reader.kind == ReaderName::Kind::Tcp) return quennet::tcp_link::connect(reader.ip, reader.port, ec);
  return quennet::serial_link::open(reader.device, reader.baud, ec);
}

// Gives texts such as "link open failed: <message> (<number>)"; the number stays useful where the
// message varies by platform.
std::string step_failed(const char* step, const std::error_code& ec) {
  return std::string(step) + " failed: " + ec.message() + " (" + std::to_string(ec.value()) + ")";
}

}  // namespace

// Compares only the cells that are given: an empty cell never counts as drift, and a reader with
// no cells given never drifts. Stops at the first difference.
bool settings_drift(const SettingsChange& cells, const values::Settings& settings) {
  for (const SettingsField& field : settings_fields()) {
    // The fields differ in type, so each holds its member pointers in a variant; `given` points to
    // the optional in the cells, `value` to its counterpart in the settings read.
    const bool differs = std::visit(
        [&](const auto& members) {
          return (cells.*members.given).has_value() && *(cells.*members.given) != settings.*members.value;
        },
        field.members);
    if (differs) return true;
  }
  return false;
}

// Leaves `up` false and the exchange time unset, so probe_text() reports only the failure,
// quennet_up 0 and the duration.
ProbeResult timed_out_probe(double duration_seconds, std::string why) {
  ProbeResult result;
  result.duration_seconds = duration_seconds;
  result.failure = std::move(why);
  return result;
}

namespace {

constexpr const char* kLate = "the scrape time-out passed";

// The reads of a probe on the reader's open link, into `result`; the step that failed and why,
// or nothing when every read answered. Stops before a step once `deadline` has passed.
std::string read_reader(quennet::reader& device, ProbeResult& result, Clock::time_point deadline) {
  // Checked between steps only, since a read under way is not interrupted here.
  const auto late = [&] { return Clock::now() >= deadline; };
  std::error_code ec;
  const Clock::time_point asked = Clock::now();
  const quennet::firmware_version version = device.version(ec);
  if (ec) return step_failed("version", ec);
  // Stored before the deadline check, so a probe that fails at a later step still reports its
  // round trip.
  result.exchange_seconds = seconds_since(asked);
  result.firmware_major = version.major;
  result.firmware_minor = version.minor;
  if (late()) return kLate;

  values::Settings& settings = result.settings;
  settings.mac = device.mac(ec);
  if (ec) return step_failed("MAC read", ec);
  if (late()) return kLate;

  const quennet::network_block block = device.network(ec);
  if (ec) return step_failed("network block read", ec);
  settings.ip = block.ip;
  settings.mask = block.mask;
  settings.gateway = block.gateway;
  // The first byte is the high one: 0x12, 0x34 gives 0x1234, that is 4660.
  settings.value16 = static_cast<std::uint16_t>(block.value16[0] << 8 | block.value16[1]);
  if (late()) return kLate;

  const quennet::destination destination = device.destination_address(ec);
  if (ec) return step_failed("destination read", ec);
  settings.dest_ip = destination.ip;
  settings.dest_port = destination.port;
  // No deadline check follows the last read: with every answer in hand the probe counts as up,
  // even if slightly late.
  return {};
}

}  // namespace

ProbeResult probe_reader(const ReaderName& reader, int addr, const SettingsChange& cells, Clock::time_point deadline) {
  const Clock::time_point start = Clock::now();
  ProbeResult result;
  std::error_code ec;
  quennet::link link = open_link(reader, ec);
  if (ec) {
    result.failure = step_failed("link open", ec);
  } else if (Clock::now() >= deadline) {
    // Opening the link may have used up the whole budget; no request is sent then.
    result.failure = kLate;
  } else {
    quennet::reader device(std::move(link), addr);
    result.failure = read_reader(device, result, deadline);
    // Closed before the probe's time is taken, whatever the reads gave.
    std::error_code closed;
    // The close error is dropped on purpose: the outcome rests on the reads alone.
    device.connection().close(closed);
  }
  // After a failure the settings may be half filled, so checking them would report findings and
  // drift that come from default values.
  if (result.failure.empty()) {
    for (const values::SettingsFinding& finding : values::check_settings(SettingsChange::all_of(result.settings)))
      ++(finding.severity == values::Severity::Error ? result.errors : result.warnings);
    result.drift = settings_drift(cells, result.settings);
    result.up = true;
  }
  // Taken on every path, so failed probes report how long they took too.
  result.duration_seconds = seconds_since(start);
  return result;
}

std::string probe_text(const ProbeResult& result) {
  MetricsText text;
  if (!result.failure.empty()) text.comment(result.failure);
  text.family("quennet_up", "gauge", "1 when the reader answered every read of the probe, else 0");
  text.sample("quennet_up", {}, result.up ? 1 : 0);
  text.family("quennet_probe_duration_seconds", "gauge", "how long the probe took, link opening and closing included");
  text.sample("quennet_probe_duration_seconds", {}, result.duration_seconds);
  // Outside the `up` test: a reader that answered the version request and failed later still shows
  // its round trip.
  if (result.exchange_seconds) {
    text.family("quennet_exchange_seconds", "gauge", "the round trip of the version request");
    text.sample("quennet_exchange_seconds", {}, *result.exchange_seconds);
  }
  // Settings metrics are left out rather than written as zeros, which would look like real
  // readings.
  if (!result.up) return text.take();
  const values::Settings& settings = result.settings;
  text.family("quennet_reader_info", "gauge", "the reader's firmware version and MAC address");
  // An info metric: the facts travel as labels and the value is always 1.
  text.sample("quennet_reader_info",
              {{"firmware", std::to_string(result.firmware_major) + "." + std::to_string(result.firmware_minor)},
               {"mac", values::mac_text(settings.mac)}},
              1);
  text.family("quennet_settings_info", "gauge", "the reader's network settings and the destination it sends to");
  text.sample("quennet_settings_info",
              {{"ip", values::ipv4_text(settings.ip)},
               {"mask", values::ipv4_text(settings.mask)},
               {"gateway", values::ipv4_text(settings.gateway)},
               {"dest_ip", values::ipv4_text(settings.dest_ip)},
               {"dest_port", std::to_string(settings.dest_port)}},
              1);
  text.family("quennet_settings_findings", "gauge",
              "what the settings check finds in the reader's settings, by severity");
  text.sample("quennet_settings_findings", {{"severity", "error"}}, static_cast<double>(result.errors));
  text.sample("quennet_settings_findings", {{"severity", "warning"}}, static_cast<double>(result.warnings));
  text.family("quennet_settings_drift", "gauge", "1 when a setting differs from the reader's inventory cell, else 0");
  text.sample("quennet_settings_drift", {}, result.drift ? 1 : 0);
  return text.take();
}

}  // namespace quennet::cli::exporter
