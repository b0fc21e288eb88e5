// One probe of one reader: open its link, ask its firmware version (timed), read its settings
// as the field tool's Read does (MAC address, network block, destination), close. Only read
// requests go out. The settings are then checked (settings_check.h) and compared with the
// reader's inventory cells. A deadline stops the probe before its next step; a step already
// under way ends within the link's own time-out.
#pragma once

#include "input/reader_name.h"
#include "input/settings_fields.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quennet::cli::exporter {

using Clock = std::chrono::steady_clock;

struct ProbeResult {
  bool up = false;      // every read answered
  std::string failure;  // the step that failed and why; empty when up
  double duration_seconds = 0;
  std::optional<double> exchange_seconds;  // the round trip of the version request
  std::uint8_t firmware_major = 0;
  std::uint8_t firmware_minor = 0;
  values::Settings settings;
  std::size_t errors = 0;  // the settings check's findings by severity
  std::size_t warnings = 0;
  bool drift = false;  // a setting differs from the reader's inventory cell
};

ProbeResult probe_reader(const ReaderName& reader, int addr, const SettingsChange& cells, Clock::time_point deadline);

// What a probe that did not run, or did not end, in time reports.
ProbeResult timed_out_probe(double duration_seconds, std::string why);

// True when a setting the cells give differs from the one read.
bool settings_drift(const SettingsChange& cells, const values::Settings& settings);

// The probe in the Prometheus text format (version 0.0.4).
std::string probe_text(const ProbeResult& result);

}  // namespace quennet::cli::exporter
