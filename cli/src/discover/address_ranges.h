// The addresses `quennet discover` contacts: IPv4 ranges as CIDR blocks ("192.0.2.0/24") or
// single addresses ("192.0.2.7", the same as "/32"), read into one list without repeats.
//
// A block of /30 or wider leaves out its first address (the network's) and its last (its
// broadcast address): no reader can have them. A /31 has two usable addresses and a /32 one,
// all kept. Blocks that overlap are contacted once per address; the list is in ascending order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quennet::cli::discover {

// More addresses than a /16 holds need --force; more than a /8 holds are refused outright.
inline constexpr std::size_t kUnforcedAddresses = std::size_t{1} << 16;
inline constexpr std::size_t kMostAddresses = std::size_t{1} << 24;

// An address in host byte order.
using Address = std::uint32_t;

struct AddressBlock {
  Address first = 0;  // its first and last address to contact
  Address last = 0;
};

// Reads "A.B.C.D/N" (N 0..32) or "A.B.C.D". Throws UsageError naming `text`: not an address,
// a bad prefix, or bits set past the prefix ("192.0.2.7/24": the block is 192.0.2.0/24).
AddressBlock parse_block(std::string_view text);

// Every address of `blocks`, ascending, each once. Throws UsageError when they number more than
// kUnforcedAddresses without `force`, or more than kMostAddresses at all; nothing is contacted.
std::vector<Address> addresses_of(const std::vector<AddressBlock>& blocks, bool force);

// Dotted decimal text: "192.0.2.7".
std::string address_text(Address address);

}  // namespace quennet::cli::discover
