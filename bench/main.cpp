// quennet_bench: runs the benchmarks, then prints the table of figures against their floors.
//
//   quennet_bench [--table_out=FILE] [--instructions=tcp:N,pty:N,settings:N]
//                 [--syscalls=tcp:N,bare:N,library-on-bare:N] [benchmark flags]
//
// --instructions takes the library's instructions per exchange counted under callgrind
// (bench/instructions.sh), --syscalls the system calls per exchange counted under strace
// (bench/syscalls.sh), so that they appear in the same table. The exit status is 1 when a
// benchmark failed (a library call did not succeed), 0 otherwise, whether or not the figures
// meet their targets.
#include "figures.h"
#include "heap_count.h"
#include "link_bench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace quennet::bench {
namespace {

// Shows every run as the console reporter does, and keeps what the table needs.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  explicit CollectingReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failures_.push_back(run.benchmark_name() + ": " + run.error_message);
        continue;
      }
      // With repetitions, the mean stands for the name; otherwise the one run does.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      std::string key = run.run_name.function_name;
      if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
      Result& result = results_[key];
      result.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      result.counters.clear();
      for (const auto& [name, value] : run.counters) result.counters[name] = value.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  const Results& results() const { return results_; }
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  Results results_;
  std::vector<std::string> failures_;
};

// "key:N,key:N" into the fields named by `keys`; false on anything else.
bool parse_counts(std::string_view text,
                  std::initializer_list<std::pair<std::string_view, std::optional<double>*>> keys) {
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string value(item.substr(colon + 1));
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0') return false;
    const auto key = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == item.substr(0, colon); });
    if (key == keys.end()) return false;
    *key->second = number;
  }
  return true;
}

// 256 links hold about a thousand descriptors between the library and the simulators.
void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace
}  // namespace quennet::bench

int main(int argc, char** argv) {
  using namespace quennet::bench;

  std::string table_out;
  Instructions instructions;
  SystemCalls calls;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--table_out=")) {
      table_out = arg.substr(std::strlen("--table_out="));
    } else if (arg.starts_with("--instructions=")) {
      if (!parse_counts(arg.substr(std::strlen("--instructions=")),
                        {{"tcp", &instructions.tcp}, {"pty", &instructions.pty}, {"settings", &instructions.settings}})) {
        std::fprintf(stderr, "quennet_bench: --instructions takes tcp:N,pty:N,settings:N\n");
        return 2;
      }
    } else if (arg.starts_with("--syscalls=")) {
      if (!parse_counts(arg.substr(std::strlen("--syscalls=")),
                        {{"tcp", &calls.tcp}, {"bare", &calls.bare}, {"library-on-bare", &calls.library_on_bare}})) {
        std::fprintf(stderr, "quennet_bench: --syscalls takes tcp:N,bare:N,library-on-bare:N\n");
        return 2;
      }
    } else {
      rest.push_back(argv[i]);
    }
  }
  int rest_count = static_cast<int>(rest.size());
  rest.push_back(nullptr);
  benchmark::Initialize(&rest_count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 2;

  if (heap::counting_available() && !heap::counting_works()) {
    std::fprintf(stderr, "quennet_bench: the heap count does not see allocations\n");
    return 1;
  }
  raise_descriptor_limit();
  register_benchmarks();
  CollectingReporter reporter(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                      : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::string table =
      markdown_table(figure_rows(reporter.results(), instructions, calls, heap::counting_available()));
  std::cout << '\n' << table << std::flush;
  if (!table_out.empty()) {
    std::ofstream file(table_out);
    file << table;
    if (!file) {
      std::fprintf(stderr, "quennet_bench: cannot write %s\n", table_out.c_str());
      return 2;
    }
  }
  for (const std::string& failure : reporter.failures()) std::fprintf(stderr, "failed: %s\n", failure.c_str());
  return reporter.failures().empty() ? 0 : 1;
}
