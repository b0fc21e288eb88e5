// The settings check against the table of cases it shares with the Python package.
#include <settings_check.h>
#include "input/typed_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace quennet::values {
namespace {

using Json = nlohmann::json;

// Runs the settings check over a JSON table and compares the findings with those each row lists.
// The table is parsed once, on first use, and shared by all the tests. settings_of turns a row's
// JSON into settings, leaving unset what the row does not give, and the tests pass these to the
// check either alone or as a change over a reader's values. Findings are compared as ordered
// lists, so a missing, extra or misplaced one fails.
const Json& table() {
  static const Json loaded = [] {
    std::ifstream file(QUENNET_SETTINGS_CHECKS);
    return Json::parse(file);
  }();
  return loaded;
}

// A key that is absent leaves its field empty, which is not the same as zero: the check sees only
// what was given.
PartialSettings settings_of(const Json& given) {
  PartialSettings settings;
  const auto address = [&given](const char* key, std::optional<Ipv4>& field) {
    if (given.contains(key)) field = cli::parse_ipv4(given[key].get<std::string>(), key);
  };
  if (given.contains("mac")) settings.mac = cli::parse_mac(given["mac"].get<std::string>(), "mac");
  address("ip", settings.ip);
  address("mask", settings.mask);
  address("gateway", settings.gateway);
  address("dest_ip", settings.dest_ip);
  // The conversion does not check the range, so the table must keep to 0 to 65535: 70000 would
  // arrive as 4464.
  if (given.contains("dest_port")) settings.dest_port = given["dest_port"].get<std::uint16_t>();
  if (given.contains("value16")) settings.value16 = given["value16"].get<std::uint16_t>();
  return settings;
}

TEST(SettingsCheck, CatalogueIsTheSharedOne) {
  const Json& findings = table()["findings"];
  const auto& kinds = settings_finding_kinds();
  // Stops the test here if the counts differ, since the loop uses one index for both lists.
  ASSERT_EQ(kinds.size(), findings.size());
  for (std::size_t at = 0; at < kinds.size(); ++at) {
    EXPECT_EQ(kinds[at].id, findings[at]["id"].get<std::string>());
    EXPECT_EQ(severity_name(kinds[at].severity), findings[at]["severity"].get<std::string>());
    EXPECT_EQ(kinds[at].text, findings[at]["text"].get<std::string>());
  }
}

TEST(SettingsCheck, EveryCase) {
  for (const Json& row : table()["cases"]) {
    std::vector<std::string> got;
    for (const SettingsFinding& finding : check_settings(settings_of(row["settings"])))
      got.emplace_back(finding.id);
    EXPECT_EQ(got, row["findings"].get<std::vector<std::string>>()) << row["name"].get<std::string>();
  }
}

// A change is checked as the settings will stand: over the reader's values of the blocks its
// fields are checked with, which are read where the change does not give them whole.
TEST(SettingsCheck, EveryChangeCase) {
  for (const Json& row : table()["change_cases"]) {
    const std::string name = row["name"].get<std::string>();
    const PartialSettings change = settings_of(row["change"]);
    // A row may bring its own reader; the others share the table's change_reader.
    const Json& held = row.contains("reader") ? row["reader"] : table()["change_reader"];
    const PartialSettings partial = settings_of(held);
    Settings reader;
    // The fields are taken without a check, so a reader in the table must give all seven settings.
    reader.mac = *partial.mac;
    reader.ip = *partial.ip;
    reader.mask = *partial.mask;
    reader.gateway = *partial.gateway;
    reader.value16 = held["value16"].get<std::uint16_t>();
    reader.dest_ip = *partial.dest_ip;
    reader.dest_port = *partial.dest_port;

    // Worked out from the change alone, before the reader's values come in.
    const CheckedBlocks reads = blocks_to_read(change);
    std::vector<std::string> read;
    // Names are added in this fixed order, and the table's `reads` must list them in the same one.
    if (reads.network_block) read.emplace_back("network block");
    if (reads.destination) read.emplace_back("destination");
    EXPECT_EQ(read, row["reads"].get<std::vector<std::string>>()) << name;
    std::vector<std::string> got;
    // The reader is passed whole, whatever `reads` says is needed.
    for (const SettingsFinding& finding : check_change(change, reader)) got.emplace_back(finding.id);
    EXPECT_EQ(got, row["findings"].get<std::vector<std::string>>()) << name;
  }
}

TEST(SettingsCheck, SentencesCarryTheValues) {
  for (const Json& row : table()["messages"]) {
    const auto findings = check_settings(settings_of(row["settings"]));
    // Each row here must raise exactly one finding. Stopping otherwise keeps findings[0] from
    // being read out of an empty list.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].text, row["text"].get<std::string>());
  }
}

}  // namespace
}  // namespace quennet::values
