// Thousands of exchanges over both links at once, each link against a simulator of its own,
// with faults drawn at random (the slow, timed-out ones rarely). Every call that succeeded must
// have decoded its own reply and every one that failed must have failed as its fault says; at
// the end no descriptor is left open and the heap has not grown.
//
//   QUENNET_SOAK_EXCHANGES  exchanges per link (3000 unless set)
//   QUENNET_SOAK_SEED       the seed of a run to repeat (printed by every run)
#include "robustness_cases.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QUENNET_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENNET_SOAK_ASAN 1
#endif
#endif

#ifdef QUENNET_SOAK_ASAN
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace quennet::robustness {
namespace {

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : fallback;
}

std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

std::size_t resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

// Bytes the process holds on the heap (the sanitizer's allocator keeps its own count).
std::size_t heap_in_use() {
#ifdef QUENNET_SOAK_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

struct Tally {
  std::size_t exchanges = 0;
  std::size_t calls = 0;
  std::size_t passed = 0;
  std::size_t faulted = 0;
  std::size_t timed_out = 0;
  double seconds = 0;
  // Calls that did not give what their reply and their fault say; the first few described.
  std::size_t wrong = 0;
  std::vector<std::string> wrong_first;
};

class SoakLink {
 public:
  SoakLink(LinkKind kind, std::uint64_t seed) : link_(kind), random_(seed) {}

  bool opened() const { return link_.open_result() == QUENNET_OK; }

  // Calls until `exchanges` more exchanges have gone out.
  void run(std::size_t exchanges) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t until = tally.exchanges + exchanges;
    while (tally.exchanges < until) call();
    tally.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  Tally tally;

 private:
  void call() {
    const auto commands = family_commands();
    const FamilyCommand& command = commands[pick(commands.size())];
    const FaultCase* fault_case = draw_fault();
    if (fault_case != nullptr) link_.sim.set_fault(command.code, varied(*fault_case));

    Outputs expected;
    const Outcome got = call_once(link_, command, ++round_, &expected);
    link_.sim.clear_faults();
    const int want = fault_case == nullptr ? QUENNET_OK : fault_case->result(link_.kind());
    const testing::AssertionResult outputs = outputs_equal(got.out, got.result == QUENNET_OK ? expected : Outputs{});
    ++tally.calls;
    tally.passed += got.result == QUENNET_OK;
    tally.faulted += fault_case != nullptr;
    tally.timed_out += fault_case != nullptr && fault_case->times_out;
    const std::string what = std::string(command.name) + " with " + (fault_case != nullptr ? fault_case->name : "no fault");
    if (got.result != want || !outputs)
      note_wrong(what + ": result " + std::to_string(got.result) + ", expected " + std::to_string(want) + "; " +
                 outputs.message());
    if (fault_case != nullptr) {
      if (const testing::AssertionResult settled = settle(link_, *fault_case); !settled) {
        note_wrong(what + ": " + settled.message());
        link_.reopen();
      }
    }
    tally.exchanges += link_.sim.received_frames().size();
    link_.sim.clear_received();
  }

  void note_wrong(std::string what) {
    ++tally.wrong;
    if (tally.wrong_first.size() < 5) tally.wrong_first.push_back(std::move(what));
  }

  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  // Most calls meet no fault; a third meet a quick one; about one in five hundred waits for a
  // time-out.
  const FaultCase* draw_fault() {
    std::vector<const FaultCase*> quick, slow;
    for (const FaultCase& fault : fault_cases()) {
      if (fault.answered_first != 0) continue;
      (fault.slow() ? slow : quick).push_back(&fault);
    }
    const std::size_t draw = pick(1000);
    if (draw < 2) return slow[pick(slow.size())];
    if (draw < 350) return quick[pick(quick.size())];
    return nullptr;
  }

  // The table's fault with its sizes and times drawn anew, within what keeps its result.
  sim::Fault varied(const FaultCase& fault_case) {
    sim::Fault fault = fault_case.fault(link_.kind());
    const auto bytes = [&](std::size_t n) {
      std::vector<std::uint8_t> out(n);
      for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(pick(256));
      return out;
    };
    switch (fault_case.kind) {
      case FaultKind::Status:
        fault.status = static_cast<std::uint8_t>(1 + pick(255));
        break;
      case FaultKind::Split:
        fault.split = 2 + pick(5);
        fault.gap = std::chrono::milliseconds(pick(4));
        break;
      // Fewer bytes than the shortest reply here (a parameter byte's, 6).
      case FaultKind::ClosedMidReply:
        fault.close_after = 1 + pick(5);
        break;
      // Whatever follows, a first byte other than the reply header makes the reply bad.
      case FaultKind::GarbageBefore:
        fault.garbage = bytes(1 + pick(6));
        if (fault.garbage[0] == 0x0B) fault.garbage[0] = 0x0C;
        break;
      case FaultKind::ExtraAfter:
        fault.extra = bytes(1 + pick(40));
        break;
      default:
        break;
    }
    return fault;
  }

  ReaderLink link_;
  std::mt19937_64 random_;
  int round_ = 0;
};

// Runs both links at once, each for `exchanges` exchanges.
void run_both(SoakLink& tcp, SoakLink& pty, std::size_t exchanges) {
  std::thread other([&] { pty.run(exchanges); });
  tcp.run(exchanges);
  other.join();
}

TEST(Soak, RandomFaultsOverBothLinks) {
  const std::size_t exchanges = env_number("QUENNET_SOAK_EXCHANGES", 3000);
  const std::uint64_t seed = env_number("QUENNET_SOAK_SEED", std::random_device{}());
  std::printf("soak: seed %llu, %zu exchanges per link (QUENNET_SOAK_SEED=%llu repeats the run)\n",
              static_cast<unsigned long long>(seed), exchanges, static_cast<unsigned long long>(seed));
  // Out at once, so that a run that dies still names its seed.
  std::fflush(stdout);
  RecordProperty("seed", std::to_string(seed));

  const std::size_t descriptors_before = open_descriptors();
  std::size_t heap_warm = 0, heap_end = 0, rss_warm = 0, rss_end = 0;
  {
    SoakLink tcp(LinkKind::Tcp, seed);
    SoakLink pty(LinkKind::Pty, seed ^ 0x9E3779B97F4A7C15ULL);
    ASSERT_TRUE(tcp.opened());
    ASSERT_TRUE(pty.opened());

    const std::size_t warm_up = exchanges / 5;
    run_both(tcp, pty, warm_up);
    heap_warm = heap_in_use();
    rss_warm = resident_kib();
    run_both(tcp, pty, exchanges - warm_up);
    heap_end = heap_in_use();
    rss_end = resident_kib();

    for (const SoakLink* link : {&tcp, &pty}) {
      const Tally& t = link->tally;
      std::printf("soak %s: %zu exchanges in %zu calls and %.1f s, %zu passed, %zu with a fault (%zu timed out), "
                  "%zu wrong\n",
                  link == &tcp ? "tcp" : "pty", t.exchanges, t.calls, t.seconds, t.passed, t.faulted, t.timed_out,
                  t.wrong);
      EXPECT_EQ(t.wrong, 0u);
      for (const std::string& wrong : t.wrong_first) ADD_FAILURE() << wrong;
      EXPECT_GE(t.exchanges, exchanges);
      EXPECT_GT(t.passed, t.calls / 2);
    }
  }
  std::printf("soak: heap %zu -> %zu bytes, resident %zu -> %zu KiB after the warm-up\n", heap_warm, heap_end,
              rss_warm, rss_end);
  // Both simulators are stopped and both links closed.
  EXPECT_EQ(open_descriptors(), descriptors_before);
  EXPECT_LT(heap_end, heap_warm + (1u << 20));
  EXPECT_LT(rss_end, rss_warm + 32 * 1024);
}

}  // namespace
}  // namespace quennet::robustness
