// The readers the exporter may probe: every entry of its inventory files, each with the group
// its file gives it (the file's name without `.csv`, made a label name as the Ansible
// inventory makes its group names), found again by the reader a scrape names.
#pragma once

#include "input/inventory.h"
#include "render/json.h"

#include <optional>
#include <string>
#include <vector>

namespace quennet::cli::exporter {

struct FleetReader {
  InventoryEntry entry;
  std::string group;
};

class FleetInventory {
 public:
  FleetInventory() = default;
  // The files in order; throws UsageError naming the file and what is wrong with it (a name
  // given twice across the files too).
  static FleetInventory load(const std::vector<std::string>& paths);
  // Entries as they stand, for tests and the benchmark.
  explicit FleetInventory(std::vector<FleetReader> readers);

  // The entry for `reader` at address `addr` (the reader's full form, see ReaderName::text);
  // with no `addr`, the first entry on that link.
  const FleetReader* find(const ReaderName& reader, std::optional<int> addr) const;
  std::size_t size() const { return readers_.size(); }

  // Prometheus HTTP service discovery: one target group per reader, labelled with its group
  // and name; an address other than 255 travels as the `addr` parameter of the probe.
  Json targets_json() const;

 private:
  std::vector<FleetReader> readers_;
  std::vector<std::string> keys_;  // each reader's full form, as find() compares it
};

// "site_a.csv" -> "site_a"; "2nd floor.csv" -> "_2nd_floor".
std::string group_of_file(const std::string& path);

}  // namespace quennet::cli::exporter
