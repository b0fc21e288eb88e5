// The exporter's own figures for its /metrics page: probes run and failed, targets refused,
// probes running and waiting, and a histogram of the probes' durations.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

namespace quennet::cli::exporter {

class ExporterStats {
 public:
  void probed(bool up, double seconds);
  void refused();
  // The page, with the queue's figures of the moment and the inventory's size.
  std::string text(std::size_t running, std::size_t waiting, std::size_t readers) const;

 private:
  static constexpr std::array<double, 10> kBuckets{0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5};
  mutable std::mutex mutex_;
  std::uint64_t probes_ = 0;
  std::uint64_t failures_ = 0;
  std::uint64_t refused_ = 0;
  double seconds_sum_ = 0;
  std::array<std::uint64_t, kBuckets.size()> bucket_counts_{};
};

}  // namespace quennet::cli::exporter
