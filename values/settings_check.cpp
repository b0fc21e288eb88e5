// The settings check; see settings_check.h.
#include "settings_check.h"

#include "conversions.h"

#include <algorithm>
#include <cstdio>

namespace quennet::values {
namespace {

// Checks a reader's settings for values that cannot work on its network and turns what it finds
// into sentences. check_settings is the core: it runs each rule whose fields are present and
// collects ids in a Findings object, which then builds the report by walking this catalogue. So
// the order of the entries here is the order of the report, and an id that has no entry here is
// dropped silently. check_change first lays a change over the reader's current settings, then
// passes the result to the same core; blocks_to_read tells the caller which current blocks must be
// read before that.
const std::vector<FindingKind> kKinds = {
    {"mask_not_contiguous", Severity::Error,
     "The subnet mask {mask} is not contiguous: its 1 bits must all come before its 0 bits."},
    {"ip_is_network_address", Severity::Error,
     "The IP address {ip} is the network address of its subnet {mask}: no host can use it."},
    {"ip_is_broadcast_address", Severity::Error,
     "The IP address {ip} is the broadcast address of its subnet {mask}: no host can use it."},
    {"gateway_outside_subnet", Severity::Error,
     "The gateway {gateway} is outside the subnet of {ip} with mask {mask}: the reader cannot reach it."},
    {"gateway_is_ip", Severity::Error, "The gateway {gateway} is the reader's own IP address."},
    {"mac_all_zero", Severity::Error, "The MAC address {mac} is all zero."},
    {"mac_broadcast", Severity::Error, "The MAC address {mac} is the broadcast address."},
    {"mac_multicast", Severity::Error,
     "The MAC address {mac} is a multicast address: the low bit of its first byte is set."},
    {"destination_port_zero", Severity::Warning, "The destination port is 0: no program can listen on it."},
    {"destination_is_network_address", Severity::Warning,
     "The destination {dest_ip} is the network address of the reader's subnet."},
    {"destination_is_broadcast_address", Severity::Warning, "The destination {dest_ip} is a broadcast address."},
};

std::uint32_t number_of(const Ipv4& address) {
  return std::uint32_t{address[0]} << 24 | std::uint32_t{address[1]} << 16 | std::uint32_t{address[2]} << 8 |
         address[3];
}

bool contiguous(std::uint32_t mask) {
  const std::uint32_t host = ~mask;
  return (host & (host + 1)) == 0;  // the host part is one run of 1 bits from the bottom
}

// The reader's subnet, where ip and a contiguous mask are given.
struct Subnet {
  // Must already be masked, as check_settings does it: holds compares it with an address whose
  // host bits are cleared.
  std::uint32_t network;
  std::uint32_t mask;
  // A /31 or /32 has no network or broadcast address.
  bool has_edges() const { return (~mask) >= 3; }
  bool holds(std::uint32_t address) const { return (address & mask) == network; }
  bool is_network(std::uint32_t address) const { return has_edges() && holds(address) && (address & ~mask) == 0; }
  bool is_broadcast(std::uint32_t address) const {
    return has_edges() && holds(address) && (address & ~mask) == ~mask;
  }
};

// Collects ids in whatever order the rules run and sorts that out in result. It keeps a reference
// to the settings, so they must outlive it, and the ids are views, which the string literals
// passed to add satisfy.
class Findings {
 public:
  explicit Findings(const PartialSettings& settings) : settings_(settings) {}

  void add(std::string_view id) { ids_.push_back(id); }

  // In the catalogue's order, each text with the values filled in.
  std::vector<SettingsFinding> result() const {
    std::vector<SettingsFinding> findings;
    // Looping over the catalogue rather than the ids also merges duplicates: an id added twice
    // gives one finding.
    for (const FindingKind& kind : kKinds)
      if (std::find(ids_.begin(), ids_.end(), kind.id) != ids_.end())
        findings.push_back({kind.id, kind.severity, fill(kind.text)});
    return findings;
  }

 private:
  std::string value_text(std::string_view name) const {
    const auto address = [](const std::optional<Ipv4>& value) { return value ? ipv4_text(*value) : std::string(); };
    if (name == "ip") return address(settings_.ip);
    if (name == "mask") return address(settings_.mask);
    if (name == "gateway") return address(settings_.gateway);
    if (name == "dest_ip") return address(settings_.dest_ip);
    if (name == "mac") return settings_.mac ? mac_text(*settings_.mac) : std::string();
    // An unknown name comes back in its braces, so a mistyped placeholder stays visible in the
    // text.
    return "{" + std::string(name) + "}";
  }

  std::string fill(std::string_view text) const {
    std::string filled;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t open = text.find('{', at);
      // Without an opening brace, close becomes npos as well, so one test below covers both a text
      // with no more placeholders and a brace that is never closed; the rest is copied as it
      // stands.
      const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
      if (close == std::string_view::npos) {
        filled += text.substr(at);
        break;
      }
      filled += text.substr(at, open - at);
      filled += value_text(text.substr(open + 1, close - open - 1));
      at = close + 1;
    }
    return filled;
  }

  const PartialSettings& settings_;
  std::vector<std::string_view> ids_;
};

void check_subnet(const PartialSettings& settings, const Subnet& subnet, Findings& findings) {
  const std::uint32_t ip = number_of(*settings.ip);
  if (subnet.is_network(ip)) findings.add("ip_is_network_address");
  if (subnet.is_broadcast(ip)) findings.add("ip_is_broadcast_address");
  // A gateway of 0.0.0.0 is no gateway.
  if (settings.gateway && number_of(*settings.gateway) != 0) {
    const std::uint32_t gateway = number_of(*settings.gateway);
    if (gateway == ip)
      findings.add("gateway_is_ip");
    else if (!subnet.holds(gateway))
      findings.add("gateway_outside_subnet");
  }
  if (settings.dest_ip) {
    const std::uint32_t destination = number_of(*settings.dest_ip);
    if (subnet.is_network(destination)) findings.add("destination_is_network_address");
    if (subnet.is_broadcast(destination)) findings.add("destination_is_broadcast_address");
  }
}

// Gives at most one finding. The broadcast test must come before the multicast one, because FF
// also has the low bit set.
void check_mac(const MacBytes& mac, Findings& findings) {
  const auto all = [&mac](std::uint8_t byte) { return std::all_of(mac.begin(), mac.end(), [byte](auto b) { return b == byte; }); };
  if (all(0x00))
    findings.add("mac_all_zero");
  else if (all(0xFF))
    findings.add("mac_broadcast");
  else if (mac[0] & 0x01)
    findings.add("mac_multicast");
}

}  // namespace

const std::vector<FindingKind>& settings_finding_kinds() { return kKinds; }

std::vector<SettingsFinding> check_settings(const PartialSettings& settings) {
  Findings findings(settings);
  // A mask with holes defines no subnet, so it is reported by itself and the subnet rules are
  // skipped.
  const bool mask_ok = settings.mask && contiguous(number_of(*settings.mask));
  if (settings.mask && !mask_ok) findings.add("mask_not_contiguous");
  if (settings.ip && mask_ok) {
    const std::uint32_t mask = number_of(*settings.mask);
    check_subnet(settings, Subnet{number_of(*settings.ip) & mask, mask}, findings);
  }
  if (settings.mac) check_mac(*settings.mac, findings);
  if (settings.dest_port && *settings.dest_port == 0) findings.add("destination_port_zero");
  if (settings.dest_ip && number_of(*settings.dest_ip) == 0xFFFFFFFF) findings.add("destination_is_broadcast_address");
  return findings.result();
}

CheckedBlocks blocks_checked(const PartialSettings& change) {
  CheckedBlocks blocks;
  blocks.mac = change.mac.has_value();
  // A new dest_ip needs this block because it is judged against the subnet; a new dest_port does
  // not.
  blocks.network_block = change.ip || change.mask || change.gateway || change.value16 || change.dest_ip;
  // A new ip or mask moves the subnet, which can turn an unchanged destination into its network or
  // broadcast address.
  blocks.destination = change.dest_ip || change.dest_port || change.ip || change.mask;
  return blocks;
}

CheckedBlocks blocks_to_read(const PartialSettings& change) {
  CheckedBlocks blocks = blocks_checked(change);
  // The MAC address is a single field, so a change that touches it gives it whole.
  blocks.mac = false;
  blocks.network_block = blocks.network_block && !(change.ip && change.mask && change.gateway && change.value16);
  blocks.destination = blocks.destination && !(change.dest_ip && change.dest_port);
  return blocks;
}

std::vector<SettingsFinding> check_change(const PartialSettings& change, const Settings& current) {
  const CheckedBlocks blocks = blocks_checked(change);
  // Fields of a block that is not checked stay absent here, so check_settings skips their rules
  // and unread values in `current` have no effect.
  PartialSettings stands;
  if (blocks.mac) stands.mac = change.mac.value_or(current.mac);
  if (blocks.network_block) {
    stands.ip = change.ip.value_or(current.ip);
    stands.mask = change.mask.value_or(current.mask);
    stands.gateway = change.gateway.value_or(current.gateway);
  }
  if (blocks.destination) {
    stands.dest_ip = change.dest_ip.value_or(current.dest_ip);
    stands.dest_port = change.dest_port.value_or(current.dest_port);
  }
  return check_settings(stands);
}

std::string_view severity_name(Severity severity) { return severity == Severity::Error ? "error" : "warning"; }

std::string ipv4_text(const Ipv4& address) {
  std::string text;
  // The call appends, so the text has to start empty.
  BytesToAddressText(address, text);
  return text;
}

std::string mac_text(const MacBytes& mac) {
  // Six pairs of digits and five colons make 17 characters, plus the terminating NUL.
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

}  // namespace quennet::values
