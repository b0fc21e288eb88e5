// The table of figures: every result beside its floor from the same run, their ratio, and
// the target it must meet. Markdown, so that docs/performance.md takes it as printed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quennet::bench {

struct Result {
  double seconds = 0;  // per iteration
  std::map<std::string, double> counters;
};

// By benchmark name without its options: "Exchange/Tcp", "ManyLinks/8".
using Results = std::map<std::string, Result>;

// The library's own instructions per exchange, counted under callgrind (scripts/bench).
struct Instructions {
  std::optional<double> tcp;
  std::optional<double> pty;
  std::optional<double> settings;
};

// System calls per exchange on the calling thread, counted under strace (scripts/bench).
struct SystemCalls {
  std::optional<double> tcp;              // the library to the simulator
  std::optional<double> bare;             // a bare exchange: 5 ms sleep and a round trip
  std::optional<double> library_on_bare;  // the library to a bare peer
};

struct Row {
  std::string figure;
  std::string measured;
  std::string floor;
  std::string ratio;
  std::string target;
  std::string verdict;  // pass, MISS, floor, not run, not counted
};

std::vector<Row> figure_rows(const Results& results, const Instructions& instructions, const SystemCalls& calls,
                             bool heap_counted);

std::string markdown_table(const std::vector<Row>& rows);

}  // namespace quennet::bench
