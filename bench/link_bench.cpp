// The timed benchmarks: the floors, one exchange over each link, the settings read, many
// links at once, and what a silent reader costs. A library call that fails ends its
// benchmark with an error, so a broken link never passes as a fast one.
#include "link_bench.h"

#include "bare_peers.h"
#include "heap_count.h"
#include "simulated_link.h"
#include "tool_serial_link.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace quennet::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The library's pause before every exchange.
constexpr std::chrono::milliseconds kPause{5};
// The window after a time-out in which nothing arrived: an exchange that starts within it
// first waits out its rest (quennet.h, "What a failed exchange costs").
constexpr std::chrono::milliseconds kLateReplyWindow{700};

void fail(benchmark::State& state, const std::string& what, int result) {
  state.SkipWithError((what + ": " + Quennet_ResultText(result)).c_str());
}

void report_allocations(benchmark::State& state, long allocations) {
  if (heap::counting_available())
    state.counters[counter::kAllocations] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double process_cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// ---- Floors ---------------------------------------------------------------------------------

void floor_sleep(benchmark::State& state) {
  for (auto _ : state) std::this_thread::sleep_for(kPause);
}

void floor_round_trip(benchmark::State& state, BarePeer::Kind kind) {
  BarePeer peer(kind);
  for (auto _ : state) {
    if (!peer.round_trip()) {
      state.SkipWithError("bare round trip failed");
      break;
    }
  }
}

// ---- One exchange, the settings read ----------------------------------------------------------

template <typename Reader>
void exchange(benchmark::State& state) {
  Reader reader;
  if (reader.open_result() != QUENNET_OK) return fail(state, "opening the link", reader.open_result());
  long allocations = 0;
  quennet::reader& commands = reader.commands();
  for (auto _ : state) {
    std::error_code result;
    allocations += heap::allocations_during([&] { benchmark::DoNotOptimize(commands.version(result)); });
    if (result) {
      fail(state, "Config_GetLocatorVersion", result.value());
      break;
    }
  }
  report_allocations(state, allocations);
}

// The same exchange through the export, on the handles the face holds.
template <typename Reader>
void exchange_c_call(benchmark::State& state) {
  Reader reader;
  if (reader.open_result() != QUENNET_OK) return fail(state, "opening the link", reader.open_result());
  const link& held = reader.commands().connection();
  long allocations = 0;
  for (auto _ : state) {
    unsigned char major = 0;
    unsigned char minor = 0;
    int result = QUENNET_OK;
    allocations += heap::allocations_during(
        [&] { result = Config_GetLocatorVersion(held.serial_handle(), held.socket_handle(), &major, &minor, 255); });
    if (result != QUENNET_OK) {
      fail(state, "Config_GetLocatorVersion", result);
      break;
    }
  }
  report_allocations(state, allocations);
}

void settings_read(benchmark::State& state) {
  TcpReader reader;
  if (reader.open_result() != QUENNET_OK) return fail(state, "connecting", reader.open_result());
  long allocations = 0;
  for (auto _ : state) {
    int result = QUENNET_OK;
    allocations += heap::allocations_during([&] { result = read_settings(reader.commands()); });
    if (result != QUENNET_OK) {
      fail(state, "settings read", result);
      break;
    }
  }
  // Per exchange, like the other two.
  if (heap::counting_available())
    state.counters[counter::kAllocations] = benchmark::Counter(
        static_cast<double>(allocations) / kSettingsReadExchanges, benchmark::Counter::kAvgIterations);
}

// ---- Many links at once ---------------------------------------------------------------------

// Runs `work(i)` for every link i at once, each on its own thread; one iteration is every link
// doing its work once, timed from the first start to the last finish. `work` returns false on
// a failure.
template <typename Work>
void links_at_once(benchmark::State& state, std::size_t links, Work work) {
  std::vector<Clock::time_point> started(links);
  std::vector<Clock::time_point> finished(links);
  std::atomic<int> failures{0};
  bool stopping = false;  // written by this thread before the barrier that releases the others
  std::barrier sync(static_cast<std::ptrdiff_t>(links + 1));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < links; ++i) {
    threads.emplace_back([&, i] {
      for (;;) {
        sync.arrive_and_wait();
        if (stopping) return;
        started[i] = Clock::now();
        if (!work(i)) ++failures;
        finished[i] = Clock::now();
        sync.arrive_and_wait();
      }
    });
  }

  double per_link_seconds = 0;
  double slowest_link_seconds = 0;
  double start_spread_seconds = 0;
  double busy_cpu = 0;
  double busy_wall = 0;
  for (auto _ : state) {
    const double cpu_before = process_cpu_seconds();
    const Clock::time_point wall_before = Clock::now();
    sync.arrive_and_wait();
    sync.arrive_and_wait();
    busy_wall += seconds_between(wall_before, Clock::now());
    busy_cpu += process_cpu_seconds() - cpu_before;
    const auto [first, last_start] = std::minmax_element(started.begin(), started.end());
    const Clock::time_point last = *std::max_element(finished.begin(), finished.end());
    state.SetIterationTime(seconds_between(*first, last));
    start_spread_seconds += seconds_between(*first, *last_start);
    double slowest = 0;
    for (std::size_t i = 0; i < links; ++i) {
      const double seconds = seconds_between(started[i], finished[i]);
      per_link_seconds += seconds;
      slowest = std::max(slowest, seconds);
    }
    slowest_link_seconds += slowest;
  }
  stopping = true;
  sync.arrive_and_wait();
  for (std::thread& thread : threads) thread.join();

  if (failures > 0) return state.SkipWithError("a link failed");
  const auto iterations = static_cast<double>(state.iterations());
  state.counters[counter::kPerLinkMs] = per_link_seconds * 1e3 / (iterations * static_cast<double>(links));
  state.counters[counter::kSlowestLinkMs] = slowest_link_seconds * 1e3 / iterations;
  state.counters[counter::kStartSpreadMs] = start_spread_seconds * 1e3 / iterations;
  state.counters[counter::kCpuBusy] =
      busy_cpu / (busy_wall * static_cast<double>(std::max(1u, std::thread::hardware_concurrency())));
}

// Every link has its own simulated reader, and reads its settings.
void many_links(benchmark::State& state) {
  const auto links = static_cast<std::size_t>(state.range(0));
  std::vector<std::unique_ptr<TcpReader>> readers;
  for (std::size_t i = 0; i < links; ++i) {
    readers.push_back(std::make_unique<TcpReader>());
    if (readers.back()->open_result() != QUENNET_OK) return fail(state, "connecting", readers.back()->open_result());
  }
  links_at_once(state, links, [&](std::size_t i) { return read_settings(readers[i]->commands()) == QUENNET_OK; });
}

// The same load without the library or the simulator: every link pauses and makes a bare
// loopback round trip as often as a settings read exchanges. What this machine itself allows.
void many_bare_links(benchmark::State& state) {
  const auto links = static_cast<std::size_t>(state.range(0));
  std::vector<std::unique_ptr<BarePeer>> peers;
  for (std::size_t i = 0; i < links; ++i) peers.push_back(std::make_unique<BarePeer>(BarePeer::Kind::Tcp));
  links_at_once(state, links, [&](std::size_t i) {
    for (int exchange = 0; exchange < kSettingsReadExchanges; ++exchange) {
      std::this_thread::sleep_for(kPause);
      if (!peers[i]->round_trip()) return false;
    }
    return true;
  });
}

// The library against the same bare peers, with no simulator behind them: what the library
// adds to the bare load at the same scale.
void many_links_on_bare_peers(benchmark::State& state) {
  const auto links = static_cast<std::size_t>(state.range(0));
  std::vector<std::unique_ptr<BarePeer>> peers;
  for (std::size_t i = 0; i < links; ++i) peers.push_back(std::make_unique<BarePeer>(BarePeer::Kind::Tcp));
  links_at_once(state, links, [&](std::size_t i) {
    for (int exchange = 0; exchange < kSettingsReadExchanges; ++exchange) {
      unsigned char major = 0;
      unsigned char minor = 0;
      if (Config_GetLocatorVersion(0, peers[i]->client(), &major, &minor, 255) != QUENNET_OK) return false;
    }
    return true;
  });
}

// ---- A silent reader ------------------------------------------------------------------------

sim::Fault silence() {
  sim::Fault fault;
  fault.silent = true;
  return fault;
}

// How the calls on a silent reader follow each other: each after the window that the one
// before left has passed (what one silent call costs), or each right after the one before
// (what it costs to ask a silent reader again at once: the rest of the window, then the call).
enum class Asked { AfterTheWindow, AgainAtOnce };

template <typename Reader>
void silent_reader(benchmark::State& state, Asked asked) {
  Reader reader;
  if (reader.open_result() != QUENNET_OK) return fail(state, "opening the link", reader.open_result());
  reader.sim.set_fault(std::nullopt, silence());
  const auto ask = [&] {
    std::error_code result;
    reader.commands().version(result);
    if (result.value() != QUENNET_ERR_RECEIVE) fail(state, "a silent reader gave", result.value());
    return result.value() == QUENNET_ERR_RECEIVE;
  };
  // Untimed: the call that leaves the window for the first timed one.
  if (asked == Asked::AgainAtOnce && !ask()) return;
  for (auto _ : state) {
    if (!ask()) break;
    if (asked == Asked::AfterTheWindow) {
      state.PauseTiming();
      std::this_thread::sleep_for(kLateReplyWindow + kPause);
      state.ResumeTiming();
    }
  }
}

// Over the field tool's own serial link, opened and used as the tool does.
void silent_reader_tool_serial(benchmark::State& state) {
  sim::Simulator sim;
  const std::string path = sim.start_pty();
  QuennetHandle hCom = 0;
  const int opened = velmora::Com_Open(&hCom, path.c_str(), 115200);
  if (opened != QUENNET_OK) {
    if (hCom > 0) velmora::Com_Close(hCom);
    return fail(state, "opening the pty", opened);
  }
  sim.set_fault(std::nullopt, silence());
  for (auto _ : state) {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    const int result = velmora::Com_GetVersion(hCom, &major, &minor, 255);
    if (result != QUENNET_ERR_RECEIVE) {
      fail(state, "a silent reader gave", result);
      break;
    }
  }
  velmora::Com_Close(hCom);
}

}  // namespace

void register_benchmarks() {
  using benchmark::kMicrosecond;
  using benchmark::kMillisecond;
  using benchmark::RegisterBenchmark;

  // Wall time decides the iterations too: these wait far more than they compute.
  RegisterBenchmark(name::kSleep, floor_sleep)->UseRealTime()->Unit(kMillisecond);
  RegisterBenchmark(name::kLoopbackRoundTrip, floor_round_trip, BarePeer::Kind::Tcp)
      ->UseRealTime()
      ->Unit(kMicrosecond);
  RegisterBenchmark(name::kPtyRoundTrip, floor_round_trip, BarePeer::Kind::Pty)->UseRealTime()->Unit(kMicrosecond);

  RegisterBenchmark(name::kExchangeTcp, exchange<TcpReader>)->UseRealTime()->Unit(kMillisecond);
  RegisterBenchmark(name::kExchangePty, exchange<PtyReader>)->UseRealTime()->Unit(kMillisecond);
  RegisterBenchmark(name::kExchangeTcpCCall, exchange_c_call<TcpReader>)->UseRealTime()->Unit(kMillisecond);
  RegisterBenchmark(name::kExchangePtyCCall, exchange_c_call<PtyReader>)->UseRealTime()->Unit(kMillisecond);
  RegisterBenchmark(name::kSettingsRead, settings_read)->UseRealTime()->Unit(kMillisecond);

  auto* many = RegisterBenchmark(name::kManyLinks, many_links)->UseManualTime()->Unit(kMillisecond);
  for (const int links : kManyLinksCounts) many->Arg(links);
  RegisterBenchmark(name::kManyBareLinks, many_bare_links)
      ->Arg(kManyLinksCounts[0])
      ->Arg(kManyLinksCounts[std::size(kManyLinksCounts) - 1])
      ->UseManualTime()
      ->Unit(kMillisecond);

  RegisterBenchmark(name::kManyLinksOnBarePeers, many_links_on_bare_peers)
      ->Arg(kManyLinksCounts[0])
      ->Arg(kManyLinksCounts[std::size(kManyLinksCounts) - 1])
      ->UseManualTime()
      ->Unit(kMillisecond);

  // Seconds per iteration, and the same every time by design: a few are enough.
  RegisterBenchmark(name::kSilentTcp, silent_reader<TcpReader>, Asked::AfterTheWindow)
      ->Iterations(2)
      ->UseRealTime()
      ->Unit(kMillisecond);
  RegisterBenchmark(name::kSilentSerial, silent_reader<PtyReader>, Asked::AfterTheWindow)
      ->Iterations(5)
      ->UseRealTime()
      ->Unit(kMillisecond);
  RegisterBenchmark(name::kSilentTcpAgain, silent_reader<TcpReader>, Asked::AgainAtOnce)
      ->Iterations(2)
      ->UseRealTime()
      ->Unit(kMillisecond);
  RegisterBenchmark(name::kSilentSerialAgain, silent_reader<PtyReader>, Asked::AgainAtOnce)
      ->Iterations(5)
      ->UseRealTime()
      ->Unit(kMillisecond);
  RegisterBenchmark(name::kSilentToolSerial, silent_reader_tool_serial)
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(kMillisecond);
}

}  // namespace quennet::bench
