// The simulator's fault rules: any text either parses or is refused with
// std::invalid_argument, and a rule that parses shapes a reply the way fault.h says.
//
// Input: the rule text, as it would follow --fault.
#include <quennet/sim/fault.h>
#include <quennet/sim/frame_codec.h>

#include "reply_plan.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

using namespace quennet::sim;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fault rule: %s\n", what);
  std::abort();
}

// What fault.h says goes on the wire: garbage, the reply (canned, or encoded with the status
// and the checksum fault), extra, all cut at close_after.
std::vector<std::uint8_t> expected_wire(std::uint8_t address, const Reply& reply, const Fault& fault) {
  std::vector<std::uint8_t> frame;
  if (fault.reply) {
    frame = *fault.reply;
  } else {
    frame = encode_reply(address, fault.status.value_or(reply.status), fault.status ? std::vector<std::uint8_t>{} : reply.data);
    if (fault.bad_checksum) ++frame.back();
  }
  std::vector<std::uint8_t> wire = fault.garbage;
  wire.insert(wire.end(), frame.begin(), frame.end());
  wire.insert(wire.end(), fault.extra.begin(), fault.extra.end());
  if (fault.close_after && *fault.close_after < wire.size()) wire.resize(*fault.close_after);
  return wire;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FaultRule rule;
  try {
    rule = parse_fault_rule(text);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  const Fault& fault = rule.fault;
  require(fault.split >= 1, "split of 0 pieces");
  require(!(fault.reply && (fault.status || fault.bad_checksum)), "a canned reply with status or bad-checksum");
  require(fault.delay.count() >= 0 && fault.gap.count() >= 0, "a negative duration");

  require(plan_reply(0xFF, std::nullopt, fault).pieces.empty(), "a reply planned for a command without one");

  const Reply reply{0, {0x01, 0x02}};
  const WirePlan plan = plan_reply(0xFF, reply, fault);
  if (fault.silent) {
    require(plan.pieces.empty() && !plan.close, "a silent fault sends something");
    return 0;
  }
  require(plan.delay == fault.delay && plan.gap == fault.gap, "delay or gap lost");
  require(plan.close == fault.close_after.has_value(), "close lost");
  require(plan.pieces.size() <= fault.split, "more pieces than split asks for");
  std::vector<std::uint8_t> sent;
  for (const auto& piece : plan.pieces) {
    require(!piece.empty(), "an empty piece");
    sent.insert(sent.end(), piece.begin(), piece.end());
  }
  require(sent == expected_wire(0xFF, reply, fault), "the pieces are not the faulted reply");
  return 0;
}
