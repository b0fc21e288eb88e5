// The seven settings fields of `settings get` and `settings set`: one table gives each its
// option and inventory column name, its JSON key, how its text is read and how its value is
// shown. Options, columns, JSON, text and the write all go through it.
#pragma once

#include "render/json.h"

#include <settings_check.h>
#include <settings_layout.h>

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

namespace quennet::cli {

using values::Settings;

// The settings `settings set` writes. Absent fields keep what the reader has.
struct SettingsChange : values::PartialSettings {
  bool empty() const;
  bool touches_network_block() const { return ip || mask || gateway || value16; }
  bool touches_destination() const { return dest_ip || dest_port; }
  // Fields of `over` replace those of this change.
  void merge(const SettingsChange& over);
  // The names of the fields given, in the table's order.
  std::vector<std::string_view> given() const;
  // Puts the given fields into `settings`.
  void apply_to(Settings& settings) const;
  // Every field, from `settings`.
  static SettingsChange all_of(const Settings& settings);
};

// Where a field lives in the two records.
template <typename T>
struct FieldMembers {
  std::optional<T> values::PartialSettings::*given;
  T Settings::*value;
};

struct SettingsField {
  std::string_view name;  // option without its dashes and inventory column: "dest-port"
  std::string_view key;   // JSON key: "dest_port"
  bool in_network_block;
  std::variant<FieldMembers<values::MacBytes>, FieldMembers<values::Ipv4>, FieldMembers<std::uint16_t>> members;
};

// mac, ip, mask, gateway, value16, dest-ip, dest-port.
const std::vector<SettingsField>& settings_fields();
const SettingsField* find_settings_field(std::string_view name);
bool is_settings_field(std::string_view name);

// Reads `text` into the field `name` of `change`: the MAC as parse_mac reads it, addresses as
// parse_ipv4, value16 and the port 0..65535. `what` names the argument in the message.
void set_settings_field(SettingsChange& change, std::string_view name, std::string_view text, std::string_view what);

// What one reader of a fleet gets: its inventory cells, the values given for the run over them
// (an option beats the cell of the same setting; a cell applies where no option gives one).
SettingsChange settings_for_reader(const SettingsChange& cells, const SettingsChange& given);

// A field's value as the output shows it: the MAC as 12 hexadecimal digits, addresses dotted,
// numbers as numbers.
Json settings_field_json(const SettingsField& field, const Settings& settings);
// The fields `which` selects (all by default), by their JSON keys.
Json settings_json(const Settings& settings, bool (*which)(const SettingsField&) = nullptr);

// What the settings check finds in the fields `change` gives (see settings_check.h): each
// finding as {"id", "severity", "text"}; an empty array when nothing is wrong.
Json settings_findings(const values::PartialSettings& change);
// Findings as settings_findings gives them.
Json findings_json(const std::vector<values::SettingsFinding>& found);

}  // namespace quennet::cli
