/*
 * Turns typed ranges into the flat list of addresses a scan walks. Each text becomes an inclusive
 * first-to-last pair; the pairs are then sorted, merged and counted, and only a total within the
 * limits is spelt out. Nothing is kept between calls, and bad input leaves as a UsageError.
 */
#include "address_ranges.h"

#include "input/typed_text.h"

#include <algorithm>

namespace quennet::cli::discover {

AddressBlock parse_block(std::string_view text) {
  const std::string shown = "\"" + std::string(text) + "\"";
  const std::size_t slash = text.find('/');
  const std::string_view ip = text.substr(0, slash);
  if (!is_ipv4_text(ip)) throw UsageError(shown + ": expected an IPv4 address or block, A.B.C.D or A.B.C.D/N");
  const auto bytes = parse_ipv4(ip, shown);
  const Address address = Address{bytes[0]} << 24 | Address{bytes[1]} << 16 | Address{bytes[2]} << 8 | bytes[3];
  int prefix = 32;
  if (slash != std::string_view::npos) {
    const std::string_view digits = text.substr(slash + 1);
    // At most two digits reach std::stoi, so it can neither throw nor overflow; "08" reads as 8.
    if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string_view::npos)
      throw UsageError(shown + ": the prefix length after / is 0..32");
    prefix = std::stoi(std::string(digits));
    if (prefix > 32) throw UsageError(shown + ": the prefix length after / is 0..32");
  }
  // Shifting a 32-bit value by 32 is undefined, so /0 gets its mask separately. A /24 gives (1 <<
  // 8) - 1 = 255, a /32 gives 0.
  const Address host_bits = prefix == 0 ? ~Address{0} : (Address{1} << (32 - prefix)) - 1;
  if ((address & host_bits) != 0)
    throw UsageError(shown + ": bits are set past the /" + std::to_string(prefix) + " (the block is " +
                     address_text(address & ~host_bits) + "/" + std::to_string(prefix) + ")");
  AddressBlock block{address, address | host_bits};
  if (prefix <= 30) {
    ++block.first;
    --block.last;
  }
  return block;
}

std::vector<Address> addresses_of(const std::vector<AddressBlock>& blocks, bool force) {
  std::vector<AddressBlock> sorted = blocks;
  std::sort(sorted.begin(), sorted.end(),
            [](const AddressBlock& a, const AddressBlock& b) { return a.first < b.first; });
  // Merged into runs that neither overlap nor touch, counted before any is spelt out.
  std::vector<AddressBlock> runs;
  for (const AddressBlock& block : sorted) {
    if (!runs.empty() && std::uint64_t{block.first} <= std::uint64_t{runs.back().last} + 1) {
      runs.back().last = std::max(runs.back().last, block.last);
    } else {
      runs.push_back(block);
    }
  }
  std::uint64_t count = 0;
  for (const AddressBlock& run : runs) count += std::uint64_t{run.last} - run.first + 1;
  if (count > kMostAddresses)
    throw UsageError("the ranges hold " + std::to_string(count) + " addresses; at most 16777216 (a /8) are contacted");
  if (count > kUnforcedAddresses && !force)
    throw UsageError("the ranges hold " + std::to_string(count) +
                     " addresses, more than a /16 (65536): give --force to contact them all");
  std::vector<Address> addresses;
  addresses.reserve(static_cast<std::size_t>(count));
  for (const AddressBlock& run : runs)
    for (std::uint64_t at = run.first; at <= run.last; ++at) addresses.push_back(static_cast<Address>(at));
  return addresses;
}

std::string address_text(Address address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

}  // namespace quennet::cli::discover
