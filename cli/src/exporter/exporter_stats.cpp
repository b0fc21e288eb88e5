// The exporter's own figures; see exporter_stats.h.
#include "exporter_stats.h"

#include "metrics_text.h"

namespace quennet::cli::exporter {

// Counts probes and refusals under one mutex and renders them as a metrics page. Each probe adds
// to the totals, the duration sum and the histogram in one locked step, and text() takes the same
// lock, so the figures it prints agree with each other. The running, waiting and reader figures
// are passed in by the caller and lie outside that lock.
void ExporterStats::probed(bool up, double seconds) {
  const std::lock_guard lock(mutex_);
  ++probes_;
  if (!up) ++failures_;
  seconds_sum_ += seconds;
  // Buckets are kept cumulative, as the format's `le` wants them, so text() prints them unsummed:
  // 0.03 s adds to 0.05 and every larger bound, but not to 0.025. A probe over 5 s adds to none of
  // them.
  for (std::size_t at = 0; at < kBuckets.size(); ++at)
    if (seconds <= kBuckets[at]) ++bucket_counts_[at];
}

void ExporterStats::refused() {
  const std::lock_guard lock(mutex_);
  ++refused_;
}

std::string ExporterStats::text(std::size_t running, std::size_t waiting, std::size_t readers) const {
  const std::lock_guard lock(mutex_);
  MetricsText text;
  text.family("quennet_exporter_probes_total", "counter", "probes answered, whatever their outcome");
  text.sample("quennet_exporter_probes_total", {}, static_cast<double>(probes_));
  text.family("quennet_exporter_probe_failures_total", "counter", "probes answered with quennet_up 0");
  text.sample("quennet_exporter_probe_failures_total", {}, static_cast<double>(failures_));
  text.family("quennet_exporter_refused_targets_total", "counter",
              "probe requests refused: a target outside the inventory, or a bad query");
  text.sample("quennet_exporter_refused_targets_total", {}, static_cast<double>(refused_));
  text.family("quennet_exporter_probes_in_flight", "gauge", "probes talking to a reader now");
  text.sample("quennet_exporter_probes_in_flight", {}, static_cast<double>(running));
  text.family("quennet_exporter_probes_waiting", "gauge", "probes waiting for their reader or a free worker");
  text.sample("quennet_exporter_probes_waiting", {}, static_cast<double>(waiting));
  text.family("quennet_exporter_inventory_readers", "gauge", "readers in the inventory");
  text.sample("quennet_exporter_inventory_readers", {}, static_cast<double>(readers));
  text.family("quennet_exporter_probe_duration_seconds", "histogram", "how long the probes took");
  for (std::size_t at = 0; at < kBuckets.size(); ++at)
    text.sample("quennet_exporter_probe_duration_seconds_bucket", {{"le", sample_value(kBuckets[at])}},
                static_cast<double>(bucket_counts_[at]));
  // The probe total doubles as the +Inf bucket and the count, which must be equal; this is where
  // probes slower than the last bound show up.
  text.sample("quennet_exporter_probe_duration_seconds_bucket", {{"le", "+Inf"}}, static_cast<double>(probes_));
  text.sample("quennet_exporter_probe_duration_seconds_sum", {}, seconds_sum_);
  text.sample("quennet_exporter_probe_duration_seconds_count", {}, static_cast<double>(probes_));
  return text.take();
}

}  // namespace quennet::cli::exporter
