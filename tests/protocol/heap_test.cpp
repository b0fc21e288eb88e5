// No export allocates on the heap: every allocation the calling thread makes during a call is
// counted through this binary's malloc, calloc and realloc, which the shared library's calls
// (operator new included) reach as well. The simulator's own threads allocate freely and are
// not counted.
#include "command_cases.h"
#include "../support/simulated_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Both start from constants, so an allocation made before main finds counting switched off instead
// of an uninitialised flag.
thread_local bool t_counting = false;
thread_local int t_allocations = 0;

void note_allocation() {
  if (t_counting) ++t_allocations;
}

}  // namespace

extern "C" {
// The glibc allocator under its internal names. The replacements below must forward to these,
// since calling malloc from malloc would recurse. Memory still comes from glibc, so free needs no
// replacement.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t size) {
  note_allocation();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  note_allocation();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  note_allocation();
  return __libc_realloc(p, size);
}
}

namespace quennet {
namespace {

using namespace testing_support;

// Counts the calling thread's allocations while `run` runs.
template <typename Run>
int allocations_during(Run run) {
  // The count is of calls, not of bytes or of blocks still held: memory that is freed again before
  // run returns counts all the same.
  t_allocations = 0;
  t_counting = true;
  run();
  t_counting = false;
  return t_allocations;
}

// Guards the zeros expected below: if the replacements were not reached, those tests would pass
// without measuring anything.
TEST(Heap, CountingSeesAnAllocation) {
  EXPECT_EQ(allocations_during([] { ::operator delete(::operator new(16)); }), 1);
  EXPECT_EQ(allocations_during([] { std::free(std::malloc(8)); }), 1);
}

class Heap : public testing::TestWithParam<LinkKind> {};

TEST_P(Heap, NoExportAllocates) {
  SimulatedReader reader(GetParam());
  ASSERT_EQ(reader.open_result(), QUENNET_OK);
  for (const CommandCase& row : command_cases()) {
    sim::Fault canned;
    canned.reply = row.reply;
    // Byte 3 of a frame is the command code, which is what the simulator's fault is keyed by.
    reader.sim.set_fault(row.frame[3], canned);
    Outputs out;
    // The result is carried out of the lambda and checked afterwards, which keeps the assertion's
    // own work out of the count.
    int result = -1;
    EXPECT_EQ(allocations_during([&] { result = row.call(reader.hCom(), reader.sock(), out); }), 0) << row.name;
    EXPECT_EQ(result, QUENNET_OK) << row.name;
    reader.sim.clear_faults();
  }
  // Only the allocation count matters for this pair of calls, so their results are dropped.
  const unsigned char six[6] = {};
  unsigned char back[6];
  EXPECT_EQ(allocations_during([&] {
              Parameter_SetReader(reader.hCom(), reader.sock(), QUENNET_PARAM_MAC, 6, six, 255);
              Parameter_GetReader(reader.hCom(), reader.sock(), QUENNET_PARAM_MAC, 6, back, 255);
            }),
            0);
}

TEST(Heap, OpeningAndClosingLinksDoNotAllocate) {
  sim::Simulator sim;
  const std::uint16_t port = sim.start_tcp();
  // Everything that may allocate on this thread, the path string included, is set up before
  // counting starts. The assertions inside the lambda are counted too, so one that fails and
  // builds a message can raise the total as well.
  const testing_support::SerialSide serial(sim);
  const std::string& path = serial.port();
  QuennetHandle sock = 0;
  QuennetHandle hCom = 0;
  EXPECT_EQ(allocations_during([&] {
              EXPECT_EQ(Socket_ConnectSocket(&sock, "127.0.0.1", port), QUENNET_OK);
              EXPECT_EQ(Serial_OpenSeries(&hCom, path.c_str(), 115200), QUENNET_OK);
              EXPECT_EQ(Socket_CloseSocket(sock), QUENNET_OK);
              EXPECT_EQ(Serial_CloseSeries(hCom), QUENNET_SERIAL_CLOSED);
            }),
            0);
}

INSTANTIATE_TEST_SUITE_P(BothLinks, Heap, testing::Values(LinkKind::Tcp, LinkKind::Pty),
                         [](const auto& param_info) { return link_name(param_info.param); });

}  // namespace
}  // namespace quennet
