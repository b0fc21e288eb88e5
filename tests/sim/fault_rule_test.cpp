/*
 * Checks how a line of text becomes a fault rule. Accepted texts are compared with a command and a
 * Fault built by hand, and refused ones must throw std::invalid_argument. A rule names one command
 * or all of them, then a colon and settings separated by commas. No simulator runs here, so what a
 * fault does to a reply is not covered.
 */
#include <quennet/sim/fault.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <ostream>
#include <string>

namespace quennet::sim {
namespace {

using namespace std::chrono_literals;

// An empty command stands for the word "all" in the text.
struct GoodRule {
  std::string text;
  std::optional<std::uint8_t> command;
  Fault fault;
};

// Starts from a default Fault and lets the callable change it, so a case states just the fields
// its text sets, and the comparison also catches a parser that touches others.
Fault with(auto change) {
  Fault fault;
  change(fault);
  return fault;
}

void PrintTo(const GoodRule& rule, std::ostream* out) { *out << '"' << rule.text << '"'; }

class FaultRuleAccepts : public testing::TestWithParam<GoodRule> {};

// Both halves of the rule are compared, so a right fault attached to the wrong command fails too.
TEST_P(FaultRuleAccepts, ParsesToTheFault) {
  const FaultRule rule = parse_fault_rule(GetParam().text);
  EXPECT_EQ(rule.command, GetParam().command);
  EXPECT_TRUE(rule.fault == GetParam().fault);
}

// The cases also pin the notation: a command may be decimal, 34 being 0x22, and a time without a
// unit counts as milliseconds.
INSTANTIATE_TEST_SUITE_P(
    Rules, FaultRuleAccepts,
    testing::Values(
        GoodRule{"0x22:status=5", 0x22, with([](Fault& f) { f.status = 5; })},
        GoodRule{"34:silent", 0x22, with([](Fault& f) { f.silent = true; })},
        GoodRule{"all:silent-after=3", std::nullopt, with([](Fault& f) { f.silent_after = 3; })},
        GoodRule{"all:split=2,gap=50ms", std::nullopt, with([](Fault& f) {
                   f.split = 2;
                   f.gap = 50ms;
                 })},
        GoodRule{"0x2B:delay=2s,bad-checksum", 0x2B, with([](Fault& f) {
                   // The text says 2s, which must equal 2000ms.
                   f.delay = 2000ms;
                   f.bad_checksum = true;
                 })},
        GoodRule{"all:delay=75", std::nullopt, with([](Fault& f) { f.delay = 75ms; })},
        GoodRule{"all:garbage=FF0b,extra=00", std::nullopt, with([](Fault& f) {
                   // Hex digits are accepted in either case, two for each byte.
                   f.garbage = {0xFF, 0x0B};
                   f.extra = {0x00};
                 })},
        GoodRule{"all:close", std::nullopt, with([](Fault& f) { f.close_after = 0; })},
        GoodRule{"0x24:close-after=4,status=0x10", 0x24, with([](Fault& f) {
                   f.close_after = 4;
                   f.status = 0x10;
                 })},
        GoodRule{"0x26:reply=0BFF06001E1E1E1E78", 0x26, with([](Fault& f) {
                   f.reply = std::vector<std::uint8_t>{0x0B, 0xFF, 0x06, 0x00, 0x1E, 0x1E, 0x1E, 0x1E, 0x78};
                 })},
        GoodRule{"all:split=2,reply=0bff0200f4,extra=55", std::nullopt, with([](Fault& f) {
                   // A canned reply can be combined with split and extra, whereas status and
                   // bad-checksum beside it are refused below.
                   f.split = 2;
                   f.reply = std::vector<std::uint8_t>{0x0B, 0xFF, 0x02, 0x00, 0xF4};
                   f.extra = {0x55};
                 })}),
    [](const testing::TestParamInfo<GoodRule>& param) { return "case" + std::to_string(param.index); });

class FaultRuleRejects : public testing::TestWithParam<std::string> {};

TEST_P(FaultRuleRejects, Throws) { EXPECT_THROW(parse_fault_rule(GetParam()), std::invalid_argument); }

// The numeric cases sit just outside the range, such as 0x100 for a command, 256 for a status and
// 0 for split. Others are about combination: gap is refused without split, and a comma at the end
// is refused because no setting follows it.
INSTANTIATE_TEST_SUITE_P(Rules, FaultRuleRejects,
                         testing::Values("", "all", "all:", "some:silent", "0x100:silent", "all:bogus",
                                         "all:silent=1", "all:status", "all:status=256", "all:split=0",
                                         "all:delay=soon", "all:delay=-5", "all:garbage=F", "all:garbage=GG",
                                         "all:gap=10ms", "all:status=5,", "all:reply", "all:reply=",
                                         "all:reply=0B0", "all:reply=0BFF0200F4,status=1",
                                         "all:bad-checksum,reply=0BFF0200F4"),
                         [](const testing::TestParamInfo<std::string>& param) {
                           // Cases are named by index, because the rule texts contain characters
                           // that gtest does not allow in a name.
                           return "case" + std::to_string(param.index);
                         });

}  // namespace
}  // namespace quennet::sim
