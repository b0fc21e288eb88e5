// Eight links used at once, one thread each, four over TCP and four over a pty, each against
// a simulator of its own, give exactly what the same calls give one link at a time: no call on
// one link can see another link's state.
#include "robustness_cases.h"

#include <barrier>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quennet::robustness {
namespace {

constexpr int kLinks = 8;
constexpr int kSteps = 40;

struct Step {
  const FamilyCommand* command;
  // Null: the reader answers cleanly.
  const FaultCase* fault;
};

struct ScriptRun {
  std::vector<Outcome> got;
  std::vector<Outcome> want;
  std::string problem;
};

LinkKind kind_of(int link) { return link % 2 == 0 ? LinkKind::Tcp : LinkKind::Pty; }

// Every second call meets one of the faults that cost no time-out.
std::vector<Step> script_for(int link) {
  std::vector<const FaultCase*> quick;
  for (const FaultCase& fault : fault_cases())
    if (!fault.slow() && fault.answered_first == 0) quick.push_back(&fault);
  const auto commands = family_commands();
  std::vector<Step> steps;
  for (int s = 0; s < kSteps; ++s) {
    const FaultCase* fault = s % 2 == 0 ? nullptr : quick[static_cast<std::size_t>(link + s / 2) % quick.size()];
    steps.push_back({&commands[static_cast<std::size_t>(link + s) % commands.size()], fault});
  }
  return steps;
}

// The fault with a split reply's pieces sent back to back. With the pause between them that the
// fault case keeps, a machine busy enough stretches it past the serial link's 100 ms between
// bytes, and the call then rightly ends short: an outcome of the load, not of the other links.
sim::Fault back_to_back(const FaultCase& fault, LinkKind kind) {
  sim::Fault shaped = fault.fault(kind);
  shaped.gap = std::chrono::milliseconds{0};
  return shaped;
}

// Runs `link`'s script against a fresh simulator; `start` lines the threads up.
ScriptRun run_script(int link_index, std::barrier<>* start) {
  const LinkKind kind = kind_of(link_index);
  ReaderLink link(kind);
  ScriptRun run;
  if (start != nullptr) start->arrive_and_wait();
  if (link.open_result() != QUENNET_OK) {
    run.problem = "opening the link failed";
    return run;
  }
  int round = 0;
  for (const Step& step : script_for(link_index)) {
    if (step.fault != nullptr) link.sim.set_fault(step.command->code, back_to_back(*step.fault, kind));
    Outputs expected;
    run.got.push_back(call_once(link, *step.command, ++round, &expected));
    link.sim.clear_faults();
    Outcome want;
    want.result = step.fault == nullptr ? QUENNET_OK : step.fault->result(kind);
    if (want.result == QUENNET_OK) want.out = expected;
    run.want.push_back(want);
    if (step.fault != nullptr) {
      const testing::AssertionResult settled = settle(link, *step.fault);
      if (!settled) run.problem = settled.message();
    }
  }
  return run;
}

void expect_same(const std::vector<Outcome>& got, const std::vector<Outcome>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t s = 0; s < got.size(); ++s) {
    EXPECT_EQ(got[s].result, want[s].result) << what << ", call " << s;
    EXPECT_TRUE(outputs_equal(got[s].out, want[s].out)) << what << ", call " << s;
  }
}

TEST(Concurrency, EightLinksAtOnceGiveWhatEachGivesAlone) {
  std::vector<ScriptRun> together(kLinks);
  {
    std::barrier start(kLinks);
    std::vector<std::thread> threads;
    for (int i = 0; i < kLinks; ++i) threads.emplace_back([&, i] { together[static_cast<std::size_t>(i)] = run_script(i, &start); });
    for (std::thread& thread : threads) thread.join();
  }

  for (int i = 0; i < kLinks; ++i) {
    const std::string what = "link " + std::to_string(i) + " (" + testing_support::link_name(kind_of(i)) + ")";
    const ScriptRun& run = together[static_cast<std::size_t>(i)];
    EXPECT_EQ(run.problem, "") << what;
    // Each call as the reader and the fault say...
    expect_same(run.got, run.want, what + ", against the model");
    // ...and as the same calls give with no other link about.
    const ScriptRun alone = run_script(i, nullptr);
    EXPECT_EQ(alone.problem, "") << what << " alone";
    expect_same(run.got, alone.got, what + ", against the same link alone");
  }
}

}  // namespace
}  // namespace quennet::robustness
