// One probe of one reader; see probe.h.
#include "probe.h"

#include "metrics_text.h"

#include <quennet/quennet.h>
#include <settings_check.h>

#include <array>
#include <variant>

namespace quennet::cli::exporter {
namespace {

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The reader's link for one probe, closed when the probe ends.
class ProbeLink {
 public:
  ~ProbeLink() {
    if (sock_ != 0) Socket_CloseSocket(sock_);
    if (hCom_ != 0) Serial_CloseSeries(hCom_);
  }
  int open(const ReaderName& reader) {
    if (reader.kind == ReaderName::Kind::Tcp) return Socket_ConnectSocket(&sock_, reader.ip.c_str(), reader.port);
    return Serial_OpenSeries(&hCom_, reader.device.c_str(), reader.baud);
  }
  QuennetHandle hCom() const { return hCom_; }
  QuennetHandle sock() const { return sock_; }

 private:
  QuennetHandle hCom_ = 0;
  QuennetHandle sock_ = 0;
};

std::string step_failed(const char* step, int result) {
  return std::string(step) + " failed: " + Quennet_ResultText(result) + " (" + std::to_string(result) + ")";
}

}  // namespace

bool settings_drift(const SettingsChange& cells, const values::Settings& settings) {
  for (const SettingsField& field : settings_fields()) {
    const bool differs = std::visit(
        [&](const auto& members) {
          return (cells.*members.given).has_value() && *(cells.*members.given) != settings.*members.value;
        },
        field.members);
    if (differs) return true;
  }
  return false;
}

ProbeResult timed_out_probe(double duration_seconds, std::string why) {
  ProbeResult result;
  result.duration_seconds = duration_seconds;
  result.failure = std::move(why);
  return result;
}

ProbeResult probe_reader(const ReaderName& reader, int addr, const SettingsChange& cells, Clock::time_point deadline) {
  const Clock::time_point start = Clock::now();
  ProbeResult result;
  const auto fail = [&](std::string why) {
    result.failure = std::move(why);
    result.duration_seconds = seconds_since(start);
    return result;
  };
  const auto late = [&] { return Clock::now() >= deadline; };
  constexpr const char* kLate = "the scrape time-out passed";

  ProbeLink link;
  if (const int opened = link.open(reader); opened != QUENNET_OK) return fail(step_failed("link open", opened));
  if (late()) return fail(kLate);

  const Clock::time_point asked = Clock::now();
  int got = Config_GetLocatorVersion(link.hCom(), link.sock(), &result.firmware_major, &result.firmware_minor, addr);
  if (got != QUENNET_OK) return fail(step_failed("version", got));
  result.exchange_seconds = seconds_since(asked);
  if (late()) return fail(kLate);

  values::Settings& settings = result.settings;
  got = Parameter_GetReader(link.hCom(), link.sock(), QUENNET_PARAM_MAC, QUENNET_PARAM_MAC_SIZE, settings.mac.data(),
                            addr);
  if (got != QUENNET_OK) return fail(step_failed("MAC read", got));
  if (late()) return fail(kLate);

  std::array<std::uint8_t, QUENNET_VALUE16_SIZE> value16{};
  got = Config_GetIntrnetAccess(link.hCom(), link.sock(), settings.ip.data(), settings.mask.data(),
                                settings.gateway.data(), value16.data(), addr);
  if (got != QUENNET_OK) return fail(step_failed("network block read", got));
  settings.value16 = static_cast<std::uint16_t>(value16[0] << 8 | value16[1]);
  if (late()) return fail(kLate);

  values::DestinationBytes destination{};
  got = Parameter_GetReader(link.hCom(), link.sock(), QUENNET_PARAM_DESTINATION, QUENNET_PARAM_DESTINATION_SIZE,
                            destination.data(), addr);
  if (got != QUENNET_OK) return fail(step_failed("destination read", got));
  settings.dest_ip = values::destination_ip(destination);
  settings.dest_port = values::destination_port(destination);

  for (const values::SettingsFinding& finding : values::check_settings(SettingsChange::all_of(settings)))
    ++(finding.severity == values::Severity::Error ? result.errors : result.warnings);
  result.drift = settings_drift(cells, settings);
  result.up = true;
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
  if (result.exchange_seconds) {
    text.family("quennet_exchange_seconds", "gauge", "the round trip of the version request");
    text.sample("quennet_exchange_seconds", {}, *result.exchange_seconds);
  }
  if (!result.up) return text.take();
  const values::Settings& settings = result.settings;
  text.family("quennet_reader_info", "gauge", "the reader's firmware version and MAC address");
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
