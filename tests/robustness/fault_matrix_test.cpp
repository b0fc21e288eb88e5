// Every fault the simulator injects, on both links, against one command of each family: the
// result the call must give, its outputs (decoded from its own reply, or untouched), and the
// next call on the same link getting its own reply.
#include "robustness_cases.h"

#include <string>
#include <tuple>

namespace quennet::robustness {
namespace {

using Cell = std::tuple<LinkKind, FaultCase, FamilyCommand>;

class FaultMatrix : public testing::TestWithParam<Cell> {
 protected:
  LinkKind kind() const { return std::get<0>(GetParam()); }
  const FaultCase& fault() const { return std::get<1>(GetParam()); }
  const FamilyCommand& command() const { return std::get<2>(GetParam()); }

  void expect_own_reply(ReaderLink& link, int round) {
    Outputs expected;
    const Outcome got = call_once(link, command(), round, &expected);
    EXPECT_EQ(got.result, QUENNET_OK) << "round " << round;
    EXPECT_TRUE(outputs_equal(got.out, expected)) << "round " << round;
  }
};

TEST_P(FaultMatrix, ResultOutputsAndTheNextCallInStep) {
  ReaderLink link(kind());
  ASSERT_EQ(link.open_result(), QUENNET_OK);
  link.sim.set_fault(command().code, fault().fault(kind()));

  // Silence after k frames: the calls that fit in them pass; a parameter run fails part-way.
  int round = 0;
  int frames_left = fault().answered_first;
  for (; frames_left >= command().exchanges; frames_left -= command().exchanges) expect_own_reply(link, ++round);

  Outputs expected;
  const auto start = std::chrono::steady_clock::now();
  const Outcome got = call_once(link, command(), ++round, &expected);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got.result, fault().result(kind()));
  EXPECT_TRUE(outputs_equal(got.out, got.result == QUENNET_OK ? expected : first_bytes(expected, frames_left)));
  if (fault().times_out) {
    EXPECT_GE(took, kind() == LinkKind::Tcp ? 1500ms : 500ms);
    EXPECT_LT(took, 8s);
  }
  link.sim.clear_faults();

  // On a connection the reader closed, nothing can pass for a reply.
  if (fault().drops_tcp && kind() == LinkKind::Tcp) {
    const Outcome dead = call_once(link, command(), ++round, &expected);
    EXPECT_TRUE(dead.result == QUENNET_ERR_SEND || dead.result == QUENNET_ERR_RECEIVE) << dead.result;
    EXPECT_TRUE(dead.out.untouched());
  }
  ASSERT_TRUE(settle(link, fault()));
  expect_own_reply(link, ++round);
}

std::string cell_name(const testing::TestParamInfo<Cell>& info) {
  return testing_support::link_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name + "_" +
         std::get<2>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Cells, FaultMatrix,
                         testing::Combine(testing::Values(LinkKind::Tcp, LinkKind::Pty),
                                          testing::ValuesIn(fault_cases().begin(), fault_cases().end()),
                                          testing::ValuesIn(family_commands().begin(), family_commands().end())),
                         cell_name);

}  // namespace
}  // namespace quennet::robustness
