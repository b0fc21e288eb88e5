/*
 * Tables of commands and faults, with the helpers that run one command over a link and judge what
 * came back. A command row ties together the model values for a round, the outputs those values
 * must decode to and the library call itself, while a fault row pairs an injected fault with the
 * result due on each link. call_once takes a command row through those three steps. The caller
 * sets the fault beforehand, compares with outputs_equal afterwards and runs settle before it uses
 * the link again.
 */
#include "robustness_cases.h"

#include <quennet/sim/frame_codec.h>
#include <quennet/sim/reader_model.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace quennet::robustness {

// ---- The commands ----------------------------------------------------------------------------

namespace {

// A byte of round `round`'s values: neighbouring rounds and neighbouring bytes differ.
std::uint8_t value(int round, int k) { return static_cast<std::uint8_t>(round * 7 + k * 31 + 1); }

// The run covers parameters 176 to 181, one byte each.
constexpr std::uint8_t kParameterStart = 176;
constexpr int kParameterCount = 6;

const sim::TagId kTagIds[] = {{1, 2, 3, 4, 5, 6, 7, 8}, {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28}};

// In each row, expected and call must agree on the slots of Outputs they use, since the two are
// compared slot by slot. The lambdas capture nothing, which lets them convert to the plain
// function pointers of FamilyCommand.
const FamilyCommand kCommands[] = {
    {"GetLocatorVersion", sim::command::kVersion, 1,
     [](sim::ReaderModel& m, int round) { m.set_version({value(round, 0), value(round, 1)}); },
     [](const sim::ReaderModel& m) {
       Outputs o;
       o.bytes[0] = m.version().major;
       o.bytes[1] = m.version().minor;
       return o;
     },
     [](QuennetHandle c, QuennetHandle s, Outputs& o) {
       return Config_GetLocatorVersion(c, s, &o.bytes[0], &o.bytes[1], 255);
     }},
    {"GetIntrnetAccess", sim::command::kGetNetworkBlock, 1,
     [](sim::ReaderModel& m, int round) {
       sim::NetworkBlock block;
       // Round 1 gives value(1, 0) = 8 and value(1, 1) = 39, so the address is 10.8.39.2.
       block.ip = {10, value(round, 0), value(round, 1), 2};
       block.mask = {255, 255, value(round, 2), 0};
       block.gateway = {10, value(round, 3), value(round, 4), 1};
       // High byte first: round 1 gives 163 and 194, that is 0xA3C2. The two bytes differ in every
       // round, so a swapped order shows.
       block.value16 = static_cast<std::uint16_t>(value(round, 5) << 8 | value(round, 6));
       m.set_network_block(block);
     },
     [](const sim::ReaderModel& m) {
       Outputs o;
       const auto bytes = m.network_block().to_bytes();
       // The block's 14 bytes are spread over slots 0, 10, 20 and 30, where the call points its
       // four outputs. The gaps keep their initial values, so a field written too long is noticed.
       std::copy_n(&bytes[0], 4, &o.bytes[0]);
       std::copy_n(&bytes[4], 4, &o.bytes[10]);
       std::copy_n(&bytes[8], 4, &o.bytes[20]);
       std::copy_n(&bytes[12], 2, &o.bytes[30]);
       return o;
     },
     [](QuennetHandle c, QuennetHandle s, Outputs& o) {
       return Config_GetIntrnetAccess(c, s, &o.bytes[0], &o.bytes[10], &o.bytes[20], &o.bytes[30], 255);
     }},
    {"GetParameterSix", sim::command::kReadParameter, kParameterCount,
     [](sim::ReaderModel& m, int round) {
       for (int i = 0; i < kParameterCount; ++i)
         m.set_parameter(static_cast<std::uint8_t>(kParameterStart + i), value(round, i));
     },
     [](const sim::ReaderModel& m) {
       Outputs o;
       for (int i = 0; i < kParameterCount; ++i) o.bytes[i] = m.parameter(static_cast<std::uint8_t>(kParameterStart + i));
       return o;
     },
     [](QuennetHandle c, QuennetHandle s, Outputs& o) {
       // One call sends a frame for each parameter, so a failure part way leaves the bytes already
       // read in place; first_bytes builds that state.
       return Parameter_GetReader(c, s, kParameterStart, kParameterCount, o.bytes.data(), 255);
     }},
    {"GetRfPower", sim::command::kGetRfPower, 1,
     [](sim::ReaderModel& m, int round) {
       m.set_rf_power({value(round, 0), value(round, 1), value(round, 2), value(round, 3)});
     },
     [](const sim::ReaderModel& m) {
       Outputs o;
       const sim::RfPower power = m.rf_power();
       std::copy(power.begin(), power.end(), o.bytes.begin());
       return o;
     },
     [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Config_GetRfPower(c, s, o.bytes.data(), 255); }},
    {"GetReaderTime", sim::command::kGetClock, 1,
     [](sim::ReaderModel& m, int round) {
       sim::Clock clock;
       // These are not valid times: round 1 sets 8, 39, 70, 101, 132, 163 and 194. The row relies
       // on the bytes passing through unchanged.
       for (int i = 0; i < 7; ++i) clock[static_cast<std::size_t>(i)] = value(round, i);
       m.set_clock(clock);
     },
     [](const sim::ReaderModel& m) {
       Outputs o;
       const sim::Clock c = m.clock();
       o.time = ReaderTime{c[0], c[1], c[2], c[3], c[4], c[5], c[6]};
       return o;
     },
     [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Config_GetReaderTime(c, s, &o.time, 255); }},
    // Identification fills the waiting records afresh each round; the tags' signal tells the
    // rounds apart.
    {"GetTagData", sim::command::kGetTagData, 1,
     [](sim::ReaderModel& m, int round) {
       for (int i = 0; i < 2; ++i) {
         sim::Tag tag;
         tag.id = kTagIds[i];
         tag.antenna = static_cast<std::uint8_t>(i + 1);
         tag.signal = value(round, i);
         m.add_tag(tag);
       }
       // Runs on the model directly, not over the link, so the call under test still accounts for
       // a single frame.
       m.execute(sim::command::kIdentifyTags, {});
     },
     [](const sim::ReaderModel& m) {
       Outputs o;
       const std::vector<sim::TagRecord> records = m.waiting_records();
       // One reply carries at most kMaxRecordsPerReply records, so any beyond that are left out of
       // the expected count and bytes.
       const std::size_t count = std::min(records.size(), sim::kMaxRecordsPerReply);
       o.ints[0] = static_cast<int>(count);
       // Records lie back to back, record i starting at i * kTagRecordSize.
       for (std::size_t i = 0; i < count; ++i)
         std::copy(records[i].begin(), records[i].end(), o.bytes.begin() + static_cast<long>(i * sim::kTagRecordSize));
       return o;
     },
     [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Activty_GetTagData(c, s, o.bytes.data(), &o.ints[0], 255); }},
};

// ---- The faults ------------------------------------------------------------------------------

template <typename Edit>
sim::Fault with(Edit edit) {
  // Fields the edit leaves alone keep their defaults. The edit runs before this returns, so it may
  // capture the caller's locals by reference.
  sim::Fault fault;
  edit(fault);
  return fault;
}

// After the reply: a whole reply of its own, which a link out of step would take for the next one.
const std::vector<std::uint8_t> kExtraReply = sim::encode_reply(0xFF, 0, std::vector<std::uint8_t>(23, 0xEE));

// The values after the two results are positional: answered_first, times_out, late_bytes,
// drops_tcp. Those left out are 0 or false, so "2, true" means two frames answered and then a
// time-out.
const FaultCase kFaults[] = {
    {"NoReply", FaultKind::NoReply, [](LinkKind) { return with([](sim::Fault& f) { f.silent = true; }); },
     QUENNET_ERR_RECEIVE, QUENNET_ERR_RECEIVE, 0, true},
    {"WrongChecksum", FaultKind::WrongChecksum,
     [](LinkKind) { return with([](sim::Fault& f) { f.bad_checksum = true; }); }, QUENNET_ERR_CHECKSUM,
     QUENNET_ERR_CHECKSUM},
    {"Status", FaultKind::Status, [](LinkKind) { return with([](sim::Fault& f) { f.status = 5; }); },
     QUENNET_ERR_REPLY, QUENNET_ERR_REPLY},
    {"SplitWithinTimeout", FaultKind::Split, [](LinkKind) {
       return with([](sim::Fault& f) {
         // The 20 ms pause is far below the time-outs given for the next row, so the call still
         // gathers the whole reply.
         f.split = 3;
         f.gap = 20ms;
       });
     },
     QUENNET_OK, QUENNET_OK},
    // Past 2 s on TCP, past 650 ms on the serial link: the reply lands while the call still
    // listens for stragglers, and goes with it.
    {"DelayPastTimeout", FaultKind::DelayPastTimeout,
     [](LinkKind link) { return with([&](sim::Fault& f) { f.delay = link == LinkKind::Tcp ? 2300ms : 900ms; }); },
     QUENNET_ERR_RECEIVE, QUENNET_ERR_RECEIVE, 0, true, false},
    // The header and one byte arrive. TCP sees the connection end; the pty simply goes quiet
    // and the reply comes short.
    {"ClosedMidReply", FaultKind::ClosedMidReply,
     [](LinkKind) { return with([](sim::Fault& f) { f.close_after = 4; }); }, QUENNET_ERR_RECEIVE,
     QUENNET_ERR_REPLY, 0, false, false, true},
    {"GarbageBefore", FaultKind::GarbageBefore,
     [](LinkKind) { return with([](sim::Fault& f) { f.garbage = {0x55, 0xAA}; }); }, QUENNET_ERR_REPLY,
     QUENNET_ERR_REPLY},
    {"ExtraAfter", FaultKind::ExtraAfter, [](LinkKind) { return with([](sim::Fault& f) { f.extra = kExtraReply; }); },
     QUENNET_OK, QUENNET_OK},
    {"SilentAfterTwo", FaultKind::SilentAfterK,
     [](LinkKind) { return with([](sim::Fault& f) { f.silent_after = 2; }); }, QUENNET_ERR_RECEIVE,
     QUENNET_ERR_RECEIVE, 2, true},
};

}  // namespace

// The span views a static table, so pointers and references to its rows stay valid between calls.
std::span<const FamilyCommand> family_commands() { return kCommands; }

std::span<const FaultCase> fault_cases() { return kFaults; }

// ---- Calls and checks ------------------------------------------------------------------------

Outcome call_once(ReaderLink& link, const FamilyCommand& command, int round, Outputs* expected) {
  // Must come before expected, which reads the values set here.
  command.prepare(link.sim.model(), round);
  *expected = command.expected(link.sim.model());
  // Starts with fresh outputs, so whatever a failed call leaves alone still equals a default
  // Outputs.
  Outcome outcome;
  outcome.result = command.call(link.hCom(), link.sock(), outcome.out);
  return outcome;
}

Outputs first_bytes(const Outputs& expected, int passed) {
  Outputs partial;
  // With passed = 2 in round 1, the parameter run leaves 8 and 39, and the rest stays at its
  // default. passed must not exceed the size of bytes, as copy_n checks nothing.
  std::copy_n(expected.bytes.begin(), passed, partial.bytes.begin());
  return partial;
}

testing::AssertionResult outputs_equal(const Outputs& got, const Outputs& want) {
  // Compares the whole array, not just the slots a command fills, so a stray write fails too.
  for (std::size_t i = 0; i < got.bytes.size(); ++i) {
    // int{} makes the message show a number; a std::uint8_t would be streamed as a character.
    if (got.bytes[i] != want.bytes[i])
      return testing::AssertionFailure() << "byte output " << i << " is " << int{got.bytes[i]} << ", not "
                                         << int{want.bytes[i]};
  }
  for (std::size_t i = 0; i < got.ints.size(); ++i) {
    if (got.ints[i] != want.ints[i])
      return testing::AssertionFailure() << "int output " << i << " is " << got.ints[i] << ", not " << want.ints[i];
  }
  // Compares raw memory, so any padding added to ReaderTime would count as well.
  if (std::memcmp(&got.time, &want.time, sizeof got.time) != 0)
    return testing::AssertionFailure() << "the ReaderTime output differs";
  return testing::AssertionSuccess();
}

testing::AssertionResult settle(ReaderLink& link, const FaultCase& fault) {
  if (fault.late_bytes && !link.wait_for_input(3s))
    return testing::AssertionFailure() << "the late reply never arrived";
  // The order of the tests matters: reopen acts on the link, so it runs only for a dropped TCP
  // connection. A pty link stays open through the same fault.
  if (fault.drops_tcp && link.kind() == LinkKind::Tcp && link.reopen() != QUENNET_OK)
    return testing::AssertionFailure() << "reconnecting failed: " << link.open_result();
  return testing::AssertionSuccess();
}

}  // namespace quennet::robustness
