// The settings fields table; see settings_fields.h.
#include "input/settings_fields.h"

#include "input/typed_text.h"

#include <settings_check.h>

#include <algorithm>
#include <type_traits>

namespace quennet::cli {
namespace {

// Drives the settings fields from one table, whose rows pair a field's names with pointers to its
// members in PartialSettings and Settings. The functions loop over the rows or look one up, and
// std::visit then picks the code for the member's type, with read_value and shown_value overloaded
// for each type. Text enters a SettingsChange through set_settings_field, merge lays one change
// over another, and apply_to writes the result into a full record.
constexpr long kMax16 = 65535;

// T is deduced from both pointers, so a row whose optional member and plain member differ in type
// does not compile.
template <typename T>
constexpr FieldMembers<T> members(std::optional<T> values::PartialSettings::*given, T Settings::*value) {
  return {given, value};
}

using P = values::PartialSettings;
// The row order is the order in which given() lists names and settings_json adds keys. The flag is
// true for the same four fields that touches_network_block tests, so the two must be changed
// together.
const std::vector<SettingsField> kFields = {
    {"mac", "mac", false, members(&P::mac, &Settings::mac)},
    {"ip", "ip", true, members(&P::ip, &Settings::ip)},
    {"mask", "mask", true, members(&P::mask, &Settings::mask)},
    {"gateway", "gateway", true, members(&P::gateway, &Settings::gateway)},
    {"value16", "value16", true, members(&P::value16, &Settings::value16)},
    {"dest-ip", "dest_ip", false, members(&P::dest_ip, &Settings::dest_ip)},
    {"dest-port", "dest_port", false, members(&P::dest_port, &Settings::dest_port)},
};

void read_value(values::MacBytes& value, std::string_view text, std::string_view what) {
  value = parse_mac(text, what);
}
void read_value(values::Ipv4& value, std::string_view text, std::string_view what) { value = parse_ipv4(text, what); }
void read_value(std::uint16_t& value, std::string_view text, std::string_view what) {
  // parse_number has already held the value to 0..65535, so the cast cannot cut it.
  value = static_cast<std::uint16_t>(parse_number(text, 0, kMax16, what));
}

Json shown_value(const values::MacBytes& value) { return hex_text(value.data(), value.size()); }
Json shown_value(const values::Ipv4& value) { return values::ipv4_text(value); }
Json shown_value(std::uint16_t value) { return value; }

bool has(const values::PartialSettings& change, const SettingsField& field) {
  return std::visit([&](const auto& m) { return (change.*m.given).has_value(); }, field.members);
}

}  // namespace

const std::vector<SettingsField>& settings_fields() { return kFields; }

// The result points into the constant table, so callers may keep it; an unknown name gives null.
// Names are compared exactly: "dest_port" is the JSON key and finds nothing here.
const SettingsField* find_settings_field(std::string_view name) {
  const auto found = std::find_if(kFields.begin(), kFields.end(), [name](const auto& f) { return f.name == name; });
  return found == kFields.end() ? nullptr : &*found;
}

bool is_settings_field(std::string_view name) { return find_settings_field(name) != nullptr; }

bool SettingsChange::empty() const { return given().empty(); }

// Absent fields of `over` change nothing, so a merge can replace or add a value but cannot clear
// one. With ip and dest-port 4000 here and dest-port 5000 in `over`, ip stays and the port becomes
// 5000.
void SettingsChange::merge(const SettingsChange& over) {
  for (const SettingsField& field : kFields)
    std::visit([&](const auto& m) { if (over.*m.given) this->*m.given = over.*m.given; }, field.members);
}

std::vector<std::string_view> SettingsChange::given() const {
  std::vector<std::string_view> names;
  for (const SettingsField& field : kFields)
    if (has(*this, field)) names.push_back(field.name);
  return names;
}

// Fields that are absent leave `settings` untouched, so it should hold the reader's present values
// before the call.
void SettingsChange::apply_to(Settings& settings) const {
  for (const SettingsField& field : kFields)
    std::visit([&](const auto& m) { if (this->*m.given) settings.*m.value = *(this->*m.given); }, field.members);
}

SettingsChange SettingsChange::all_of(const Settings& settings) {
  SettingsChange all;
  for (const SettingsField& field : kFields)
    std::visit([&](const auto& m) { all.*m.given = settings.*m.value; }, field.members);
  return all;
}

void set_settings_field(SettingsChange& change, std::string_view name, std::string_view text, std::string_view what) {
  const SettingsField* field = find_settings_field(name);
  if (field == nullptr) throw UsageError(std::string(what) + ": no such settings field");
  std::visit(
      [&](const auto& m) {
        // The optional is named inside decltype and so is not evaluated; it may be empty here.
        // Stripping the reference and const leaves a plain type for the local value.
        std::remove_cvref_t<decltype(*(change.*m.given))> value{};
        read_value(value, text, what);  // a refused text leaves the change as it was
        change.*m.given = value;
      },
      field->members);
}

Json settings_field_json(const SettingsField& field, const Settings& settings) {
  return std::visit([&](const auto& m) { return shown_value(settings.*m.value); }, field.members);
}

Json settings_json(const Settings& settings, bool (*which)(const SettingsField&)) {
  Json shown = Json::object();
  for (const SettingsField& field : kFields)
    if (which == nullptr || which(field)) shown[std::string(field.key)] = settings_field_json(field, settings);
  return shown;
}

Json settings_findings(const values::PartialSettings& change) { return findings_json(values::check_settings(change)); }

Json findings_json(const std::vector<values::SettingsFinding>& found) {
  // Starting from an explicit array keeps the result an array when there are no findings.
  Json findings = Json::array();
  for (const values::SettingsFinding& finding : found)
    findings.push_back({{"id", finding.id}, {"severity", values::severity_name(finding.severity)}, {"text", finding.text}});
  return findings;
}

SettingsChange settings_for_reader(const SettingsChange& cells, const SettingsChange& given) {
  // Works on a copy, so the inventory's cells stay as read. The order matters: merging the other
  // way round would let a cell beat an option.
  SettingsChange change = cells;
  change.merge(given);
  return change;
}

}  // namespace quennet::cli
