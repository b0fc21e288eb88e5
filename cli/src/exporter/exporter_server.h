// The exporter's HTTP side (cpp-httplib):
//   GET /probe?target=READER[&addr=N]  one probe of one reader, in the Prometheus text format
//   GET /targets                        the inventory as Prometheus HTTP service discovery
//   GET /metrics                        the exporter's own figures
// Only the inventory's readers are probed unless any target is allowed; a probe's budget is
// the scrape's own time-out (X-Prometheus-Scrape-Timeout-Seconds) less a margin for the
// answer to travel, never more than the exporter's own time-out.
#pragma once

#include "exporter_stats.h"
#include "fleet_inventory.h"
#include "probe_queue.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace quennet::cli::exporter {

inline constexpr int kDefaultListenPort = 9710;
inline constexpr std::string_view kDefaultListenHost = "127.0.0.1";

struct ExporterSettings {
  bool allow_any_target = false;
  std::size_t jobs = 16;                     // probes at once, over every reader
  std::chrono::milliseconds timeout{10000};  // a probe's budget without, or beyond, the scrape's
};

class ExporterServer {
 public:
  ExporterServer(FleetInventory inventory, ExporterSettings settings);
  ~ExporterServer();
  ExporterServer(const ExporterServer&) = delete;
  ExporterServer& operator=(const ExporterServer&) = delete;

  // Binds `host`:`port` (0: the kernel picks) and returns the port bound; throws
  // std::runtime_error when it cannot.
  int bind(const std::string& host, int port);
  // Serves until stop(); false when serving failed.
  bool serve();
  // Safe from any thread, also before serve().
  void stop();

 private:
  void install_routes();

  FleetInventory inventory_;
  ExporterSettings settings_;
  ExporterStats stats_;
  std::unique_ptr<ProbeQueue> queue_;
  std::unique_ptr<httplib::Server> http_;
};

// The probe's budget for a scrape whose time-out header says `header` (empty: none given):
// the scrape's time-out less a quarter of it, at most half a second, capped by `timeout`.
// Throws UsageError for a header that is no positive number of seconds.
std::chrono::milliseconds probe_budget(const std::string& header, std::chrono::milliseconds timeout);

}  // namespace quennet::cli::exporter
