// The exporter's inventory; see fleet_inventory.h.
#include "fleet_inventory.h"

#include "input/inventory_file.h"
#include "input/typed_text.h"

#include <cctype>
#include <filesystem>
#include <set>

namespace quennet::cli::exporter {

// Loads the inventory files into one list of readers, looks readers up in it and lists them for
// service discovery. load() parses each file, tags its entries with the group made from the file's
// name and refuses a name already taken; the constructor then computes the key of each reader
// once, so that find() compares plain strings.
std::string group_of_file(const std::string& path) {
  std::string stem = std::filesystem::path(path).filename().string();
  // Only a name longer than the suffix loses it: a file called just ".csv" becomes "_csv", not an
  // empty group.
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".csv") == 0) stem.resize(stem.size() - 4);
  // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores; the 0x80 test keeps
  // that so in locales where isalnum accepts such bytes.
  for (char& c : stem)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_') || static_cast<unsigned char>(c) >= 0x80) c = '_';
  if (stem.empty() || std::isdigit(static_cast<unsigned char>(stem.front()))) stem.insert(0, "_");
  return stem;
}

FleetInventory::FleetInventory(std::vector<FleetReader> readers) : readers_(std::move(readers)) {
  keys_.reserve(readers_.size());
  for (const FleetReader& reader : readers_) keys_.push_back(reader.entry.reader.text());
}

FleetInventory FleetInventory::load(const std::vector<std::string>& paths) {
  std::vector<FleetReader> readers;
  std::set<std::string> names;
  for (const std::string& path : paths) {
    const std::string group = group_of_file(path);
    std::vector<InventoryEntry> entries;
    try {
      entries = parse_inventory(read_inventory(path));
    } catch (const UsageError& error) {
      const std::string what = error.what();
      // An error that already starts with "--inventory" passes unchanged, so the prefix is not
      // doubled.
      throw UsageError(what.rfind("--inventory", 0) == 0 ? what : "--inventory \"" + path + "\": " + what);
    }
    for (InventoryEntry& entry : entries) {
      if (!names.insert(entry.name).second)
        throw UsageError("--inventory \"" + path + "\": line " + std::to_string(entry.line) + ": the name \"" +
                         entry.name + "\" is given in an earlier file too");
      // The entry is moved only now, after the name check and its message have read from it.
      readers.push_back({std::move(entry), group});
    }
  }
  return FleetInventory(std::move(readers));
}

const FleetReader* FleetInventory::find(const ReaderName& reader, std::optional<int> addr) const {
  const std::string wanted = reader.text();
  // keys_ runs parallel to readers_, so one index serves both. Readers may share a link and differ
  // by address; where several match, the earliest loaded wins.
  for (std::size_t at = 0; at < readers_.size(); ++at)
    if (keys_[at] == wanted && (!addr || readers_[at].entry.addr == *addr)) return &readers_[at];
  return nullptr;
}

Json FleetInventory::targets_json() const {
  Json groups = Json::array();
  for (const FleetReader& reader : readers_) {
    Json labels = Json::object();
    labels["group"] = reader.group;
    labels["name"] = reader.entry.name;
    if (reader.entry.addr != kDefaultReaderAddr) labels["__param_addr"] = std::to_string(reader.entry.addr);
    groups.push_back(Json{{"targets", Json::array({reader.entry.reader.text()})}, {"labels", std::move(labels)}});
  }
  return groups;
}

}  // namespace quennet::cli::exporter
