// What in a reader's settings cannot work on its network: a mask with holes, an address that is
// its subnet's network or broadcast address, a gateway the reader cannot reach, a MAC address no
// network card may have, a destination nothing can listen on. `quennet doctor` and
// `quennet settings set` report these; the Python package has the same check (check_settings),
// and both are tested against one table of cases (tests/data/settings_checks.json).
#pragma once

#include "settings_layout.h"

#include <string>
#include <string_view>
#include <vector>

namespace quennet::values {

enum class Severity { Error, Warning };

struct SettingsFinding {
  std::string_view id;  // stable: "gateway_outside_subnet"
  Severity severity;
  std::string text;     // one sentence, with the values in their text forms
};

// One entry of the catalogue: every finding the check can report, in the order it reports them.
struct FindingKind {
  std::string_view id;
  Severity severity;
  std::string_view text;  // {ip}, {mask}, {gateway}, {mac}, {dest_ip} stand for the values
};
const std::vector<FindingKind>& settings_finding_kinds();

// The findings for the fields given; an absent field is not checked, nor is a rule that needs
// it. Empty when nothing is wrong.
std::vector<SettingsFinding> check_settings(const PartialSettings& settings);

// The blocks of a reader's settings that the check of a change looks at: a block the change
// gives a field of, and a block a rule relates to one (the destination is checked against the
// subnet of ip and mask). The MAC address is checked alone; value16 is never checked.
struct CheckedBlocks {
  bool mac = false;
  bool network_block = false;  // ip, mask, gateway, value16
  bool destination = false;    // dest_ip, dest_port
};
CheckedBlocks blocks_checked(const PartialSettings& change);
// Those of them the change does not give whole: what must be read from the reader first.
CheckedBlocks blocks_to_read(const PartialSettings& change);

// The check on the settings as they will stand: the fields the change gives over the reader's
// `current` ones, in the blocks blocks_checked names (only those need to have been read).
std::vector<SettingsFinding> check_change(const PartialSettings& change, const Settings& current);

std::string_view severity_name(Severity severity);  // "error", "warning"

// Dotted decimal text of an address; the MAC address as 00:E0:4C:55:48:00.
std::string ipv4_text(const Ipv4& address);
std::string mac_text(const MacBytes& mac);

}  // namespace quennet::values
