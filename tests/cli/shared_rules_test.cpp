// The rules the command line shares with the Python package and the Ansible collection, run
// against the tables in tests/data that tests/python runs too: the inventory grammar, reader
// names, MAC text, which of a cell and an option a reader gets, and the record of a write that
// stopped part way, each case with its result or its exact message.
#include "input/inventory.h"
#include "commands/partial_write.h"
#include "input/reader_name.h"
#include "input/settings_fields.h"
#include "input/typed_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace quennet::cli {
namespace {

// Ordered, so that a record's keys compare in the order the table gives them.
using json = nlohmann::ordered_json;

const json& table(const std::string& file) {
  static std::map<std::string, json> loaded;
  auto [found, added] = loaded.try_emplace(file);
  if (added) {
    std::ifstream in(std::string(QUENNET_TEST_DATA) + "/" + file);
    found->second = json::parse(in);
  }
  return found->second;
}

// Runs `read` and gives the message of the UsageError it throws, or nothing.
template <typename Read>
std::optional<std::string> refusal(Read read) {
  try {
    read();
  } catch (const UsageError& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

// The fields a change gives, by their JSON keys, as settings get shows them.
json shown(const SettingsChange& change) {
  Settings settings;
  change.apply_to(settings);
  const std::vector<std::string_view> given = change.given();
  json fields = json::object();
  for (const SettingsField& field : settings_fields())
    if (std::find(given.begin(), given.end(), field.name) != given.end())
      fields[std::string(field.key)] = settings_field_json(field, settings);
  return fields;
}

// A change from the table: settings by their inventory column headings, as text.
SettingsChange change_of(const json& cells) {
  SettingsChange change;
  for (const auto& [heading, text] : cells.items())
    set_settings_field(change, heading, text.get<std::string>(), heading);
  return change;
}

// A reader as the table writes it.
json reader_json(const InventoryEntry& entry) {
  return {{"name", entry.name},
          {"link", entry.reader.text()},
          {"addr", entry.addr},
          {"settings", shown(entry.settings)},
          {"line", entry.line}};
}

TEST(SharedRules, SettingPrecedence) {
  for (const json& c : table("setting_precedence.json")["cases"]) {
    const SettingsChange result = settings_for_reader(change_of(c["cells"]), change_of(c["given"]));
    EXPECT_EQ(shown(result), c["result"]) << c["name"].get<std::string>();
  }
}

TEST(SharedRules, InventoryGrammar) {
  for (const json& c : table("inventory_cases.json")["cases"]) {
    const std::string name = c["name"];
    const std::string text = c["text"];
    const int default_addr = c.value("default_addr", kDefaultReaderAddr);
    std::vector<InventoryEntry> entries;
    const auto refused = refusal([&] { entries = parse_inventory(text, default_addr); });
    if (c.contains("error")) {
      EXPECT_EQ(refused, std::optional<std::string>(c["error"])) << name;
      continue;
    }
    ASSERT_FALSE(refused) << name << ": " << *refused;
    json readers = json::array();
    for (const InventoryEntry& entry : entries) readers.push_back(reader_json(entry));
    EXPECT_EQ(readers, c["readers"]) << name;
  }
}

TEST(SharedRules, ReaderNames) {
  for (const json& c : table("reader_names.json")["cases"]) {
    const std::string text = c["text"];
    ReaderName reader;
    const auto refused = refusal([&] { reader = parse_reader_name(text); });
    if (c.contains("error")) {
      EXPECT_EQ(refused, std::optional<std::string>(c["error"])) << text;
    } else {
      EXPECT_FALSE(refused) << text << ": " << refused.value_or("");
      EXPECT_EQ(reader.text(), c["link"].get<std::string>()) << text;
    }
  }
}

TEST(SharedRules, MacText) {
  for (const json& c : table("mac_text.json")["cases"]) {
    const std::string text = c["text"];
    std::array<std::uint8_t, 6> mac{};
    const auto refused = refusal([&] { mac = parse_mac(text, "mac"); });
    if (c.contains("error")) {
      EXPECT_EQ(refused, std::optional<std::string>(c["error"])) << text;
    } else {
      EXPECT_FALSE(refused) << text << ": " << refused.value_or("");
      EXPECT_EQ(hex_text(mac.data(), mac.size()), c["mac"].get<std::string>()) << text;
    }
  }
}

// The units of a case, each as far as the write got when it stopped.
std::vector<WriteUnit> units_of(const json& c) {
  std::vector<WriteUnit> units;
  for (const json& given : c["units"]) {
    WriteUnit unit;
    unit.name = given["name"];
    unit.bytes = parse_hex(given["bytes"].get<std::string>(), "bytes");
    unit.bytewise = given["bytewise"];
    units.push_back(std::move(unit));
  }
  const json& stopped = c["stopped"];
  const std::size_t stop = stopped.is_null() ? units.size() : stopped["unit"].get<std::size_t>();
  for (std::size_t at = 0; at < units.size() && at <= stop; ++at) {
    WriteUnit& unit = units[at];
    if (at < stop) {
      unit.done = true;
      unit.confirmed = unit.bytewise ? unit.bytes.size() : 0;
    } else {
      unit.stopped = true;
      unit.confirmed = stopped["confirmed"];
    }
  }
  return units;
}

TEST(SharedRules, PartialWriteRecord) {
  for (const json& c : table("partial_writes.json")["cases"]) {
    const PartialWriteRecord record = partial_write_record(units_of(c));
    EXPECT_EQ(record.json, c["record"]) << c["name"];
    EXPECT_EQ(record.text, c["text"].get<std::string>()) << c["name"];
  }
}

}  // namespace
}  // namespace quennet::cli
