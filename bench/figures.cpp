/*
 * Turns benchmark results, and instruction and system-call counts taken separately, into rows of
 * text, and lays those rows out as a Markdown table. figure_rows() looks each result up by name,
 * takes its floor from other results of the same run or from a fixed time-out, and hands both to a
 * row builder that works out the ratio and the verdict. A missing input still gives a row, marked
 * as not run or not counted, so the table keeps the same rows whatever was measured.
 * markdown_table() judges nothing; it only aligns the text.
 */
#include "figures.h"

#include "link_bench.h"
#include "simulated_link.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <utility>

namespace quennet::bench {
namespace {

// The upper limit ratio_row() uses unless a caller gives another: a floor of 5.100 ms allows up to
// 5.355 ms.
constexpr double kMaxRatio = 1.05;
// A strict limit: exactly 2000 is a miss, while the ratio and system-call limits include their own
// value.
constexpr double kMaxInstructions = 2000;
// Pause, look for late bytes, send, one receive (the pause and the look are one call on POSIX,
// the receive a wait and a read: four either way).
constexpr double kMaxSystemCalls = 4;
// An exchange through the C++ face, beside the same exchange through the C export.
constexpr double kMaxFaceRatio = 1.02;
// The library against bare peers, beside the bare links, at the most links.
constexpr double kMaxOnBarePeersRatio = 1.10;

// The time-outs as quennet.h documents them, and the field tool's serial time-out
// (3 header bytes x 2000 ms + 2000 ms).
constexpr double kTcpReceiveTimeout = 2.000;
constexpr double kSerialHeaderTimeout = 0.650;
constexpr double kToolSerialTimeout = 8.000;
// The window after a silent time-out that a call made right after it waits out first.
constexpr double kLateReplyWindowSeconds = 0.700;

// The arguments go straight to a C variadic call, so each must fit its conversion in the pattern:
// a double for %f, an int for %d, never a std::string. Text beyond 127 bytes is cut off.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
  std::array<char, 128> text{};
  std::snprintf(text.data(), text.size(), pattern, args...);
  return text.data();
}

std::string ms(double seconds) { return format("%.3f ms", seconds * 1e3); }
std::string us(double seconds) { return format("%.1f µs", seconds * 1e6); }

// Null when the name has no result, which the row builders turn into "not run". The pointer leads
// into the map, so it is good only as long as the results are.
const Result* find(const Results& results, const std::string& name) {
  const auto it = results.find(name);
  return it == results.end() ? nullptr : &it->second;
}

Row not_run(std::string figure, std::string target) {
  return {std::move(figure), "—", "—", "—", std::move(target), "not run"};
}

// A time against a floor time; `lowest` is the smallest ratio that passes.
Row ratio_row(std::string figure, const Result* measured, std::optional<double> floor_seconds,
              std::string floor_text, double lowest = 0, double highest = kMaxRatio) {
  // A lowest of 0 means there is no lower bound, and the target then reads "≤ 1.05" instead of
  // "1.00 to 1.05".
  const std::string target = lowest > 0 ? format("%.2f to %.2f", lowest, highest) : format("≤ %.2f", highest);
  if (measured == nullptr || !floor_seconds) return not_run(std::move(figure), target);
  const double ratio = measured->seconds / *floor_seconds;
  // The unrounded ratio decides, so 1.0504 prints as 1.050 and still misses. The lower bound
  // catches time-outs that end early: 1.990 s against a nominal 2.000 s is 0.995, a miss, while
  // 2.010 s is 1.005 and passes.
  const bool pass = ratio <= highest && ratio >= lowest;
  return {std::move(figure), ms(measured->seconds), floor_text + " = " + ms(*floor_seconds),
          format("%.3f", ratio), target, pass ? "pass" : "MISS"};
}

// Has no target to meet: the row shows what the other rows are measured against, in the unit that
// suits its size.
Row floor_row(std::string figure, const Result* measured, std::string (*unit)(double)) {
  if (measured == nullptr) return {std::move(figure), "—", "—", "—", "—", "not run"};
  return {std::move(figure), unit(measured->seconds), "—", "—", "—", "floor"};
}

// Keeps two gaps apart: a benchmark that did not run, and one that ran without a usable count.
// Without the heap_counted check, a counter left at 0 because nothing was counting would read as a
// pass.
Row heap_row(std::string figure, const Result* measured, bool heap_counted) {
  if (measured == nullptr) return not_run(std::move(figure), "0");
  const auto it = measured->counters.find(counter::kAllocations);
  if (!heap_counted || it == measured->counters.end())
    return {std::move(figure), "—", "—", "—", "0", "not counted"};
  // %g keeps a fraction visible: an average of 0.01 allocations prints as 0.01 and misses, since
  // only an exact 0 passes.
  return {std::move(figure), format("%g", it->second), "—", "—", "0", it->second == 0 ? "pass" : "MISS"};
}

Row instructions_row(std::string figure, std::optional<double> per_exchange) {
  const std::string target = format("< %.0f", kMaxInstructions);
  if (!per_exchange) return {std::move(figure), "—", "—", "—", target, "not counted"};
  return {std::move(figure), format("%.0f", *per_exchange), "—", "—", target,
          *per_exchange < kMaxInstructions ? "pass" : "MISS"};
}

Row system_calls_row(std::string figure, std::optional<double> per_exchange, bool is_floor) {
  const std::string target = is_floor ? "—" : format("≤ %.0f", kMaxSystemCalls);
  if (!per_exchange) return {std::move(figure), "—", "—", "—", target, "not counted"};
  // A floor row is never judged. For the others the limit is inclusive: 4.00 passes and 4.25
  // misses.
  const char* verdict = is_floor ? "floor" : *per_exchange <= kMaxSystemCalls ? "pass" : "MISS";
  return {std::move(figure), format("%.2f", *per_exchange), "—", "—", target, verdict};
}

}  // namespace

// Rows are printed in the order they are pushed here: floors, single exchanges and the settings
// read, silent readers, many links, then the heap, instruction and system-call counts.
std::vector<Row> figure_rows(const Results& results, const Instructions& instructions, const SystemCalls& calls,
                             bool heap_counted) {
  const Result* sleep = find(results, name::kSleep);
  const Result* loopback = find(results, name::kLoopbackRoundTrip);
  const Result* pty = find(results, name::kPtyRoundTrip);
  std::optional<double> tcp_floor;
  std::optional<double> pty_floor;
  // The pause and the round trip are measured apart and added: 5.060 ms and 0.020 ms make a floor
  // of 5.080 ms. If either is missing there is no floor, and the rows that need it read "not run".
  if (sleep && loopback) tcp_floor = sleep->seconds + loopback->seconds;
  if (sleep && pty) pty_floor = sleep->seconds + pty->seconds;
  std::optional<double> settings_floor;
  // The whole read is set against that many single floors: 13 × 5.080 ms is 66.040 ms.
  if (tcp_floor) settings_floor = kSettingsReadExchanges * *tcp_floor;

  std::vector<Row> rows;
  rows.push_back(floor_row("floor: 5 ms sleep", sleep, ms));
  rows.push_back(floor_row("floor: loopback TCP round trip", loopback, us));
  rows.push_back(floor_row("floor: pty round trip", pty, us));

  rows.push_back(ratio_row("one exchange over TCP", find(results, name::kExchangeTcp), tcp_floor,
                           "sleep + loopback"));
  rows.push_back(ratio_row("one exchange over a pty", find(results, name::kExchangePty), pty_floor, "sleep + pty"));
  // For rows whose floor is itself a measured result; an absent one becomes nullopt, which
  // ratio_row() reports as "not run".
  const auto seconds_of = [&](const char* name) {
    const Result* result = find(results, name);
    return result ? std::optional<double>(result->seconds) : std::nullopt;
  };
  rows.push_back(ratio_row("one exchange over TCP: the C++ face beside the C call", find(results, name::kExchangeTcp),
                           seconds_of(name::kExchangeTcpCCall), "C call", 0, kMaxFaceRatio));
  rows.push_back(ratio_row("one exchange over a pty: the C++ face beside the C call",
                           find(results, name::kExchangePty), seconds_of(name::kExchangePtyCCall), "C call", 0,
                           kMaxFaceRatio));
  rows.push_back(ratio_row("settings read over TCP (13 exchanges)", find(results, name::kSettingsRead),
                           settings_floor, "13 × (sleep + loopback)"));

  // The time-out rows pass 1.0 as the lowest ratio, because returning before the nominal time is
  // as wrong as returning late.
  rows.push_back(ratio_row("silent reader: TCP receive time-out", find(results, name::kSilentTcp),
                           kTcpReceiveTimeout, "nominal", 1.0));
  rows.push_back(ratio_row("silent reader: library serial header time-out", find(results, name::kSilentSerial),
                           kSerialHeaderTimeout, "nominal", 1.0));
  rows.push_back(ratio_row("silent reader: tool serial time-out", find(results, name::kSilentToolSerial),
                           kToolSerialTimeout, "nominal", 1.0));
  // The second call first waits out the late-reply window and then its own time-out: 0.700 s +
  // 2.000 s = 2.700 s, which passes up to 2.835 s.
  rows.push_back(ratio_row("silent reader asked again at once: TCP", find(results, name::kSilentTcpAgain),
                           kLateReplyWindowSeconds + kTcpReceiveTimeout, "window + time-out", 1.0));
  rows.push_back(ratio_row("silent reader asked again at once: serial", find(results, name::kSilentSerialAgain),
                           kLateReplyWindowSeconds + kSerialHeaderTimeout, "window + time-out", 1.0));

  // Results carry their link count after a slash, as in "ManyLinks/8". The first entry of
  // kManyLinksCounts serves as the floor for the rest, and the "1 link" label holds only while
  // that entry is 1.
  const std::string many = std::string(name::kManyLinks) + "/";
  std::optional<double> one_link;
  if (const Result* one = find(results, many + std::to_string(kManyLinksCounts[0]))) one_link = one->seconds;
  for (const int links : kManyLinksCounts) {
    // The first count is the floor itself; its own ratio would always be 1.
    if (links == kManyLinksCounts[0]) continue;
    rows.push_back(ratio_row(format("%d links at once, a settings read each", links),
                             find(results, many + std::to_string(links)), one_link, "1 link"));
  }

  // The same load with neither the library nor the simulator, what the machine allows; and
  // the library against those bare peers, what the library adds to it at that scale.
  const int most = kManyLinksCounts[std::size(kManyLinksCounts) - 1];
  const auto at = [&](const char* name, int links) {
    return find(results, std::string(name) + "/" + std::to_string(links));
  };
  const Result* bare_one = at(name::kManyBareLinks, kManyLinksCounts[0]);
  const Result* bare_most = at(name::kManyBareLinks, most);
  const std::string bare_figure = format("%d bare links at once (pause + round trip, 13 times)", most);
  // Both ends of the range are needed for the ratio. It has no target, since it shows how the
  // machine itself scales.
  if (bare_one && bare_most) {
    rows.push_back({bare_figure, ms(bare_most->seconds), "1 bare link = " + ms(bare_one->seconds),
                    format("%.3f", bare_most->seconds / bare_one->seconds), "—", "floor"});
  } else {
    rows.push_back({bare_figure, "—", "—", "—", "—", "not run"});
  }
  std::optional<double> bare_most_seconds;
  if (bare_most) bare_most_seconds = bare_most->seconds;
  // Both sides run the same number of links, so the machine's own slowdown at that scale is in the
  // floor too and the ratio shows what the library adds.
  rows.push_back(ratio_row(format("%d links, the library on bare peers (13 exchanges each)", most),
                           at(name::kManyLinksOnBarePeers, most), bare_most_seconds,
                           format("%d bare links", most), 0, kMaxOnBarePeersRatio));

  // These read the counters of the same results that gave the timing rows above.
  rows.push_back(heap_row("heap allocations per exchange: TCP", find(results, name::kExchangeTcp), heap_counted));
  rows.push_back(heap_row("heap allocations per exchange: pty", find(results, name::kExchangePty), heap_counted));
  rows.push_back(heap_row("heap allocations per exchange: settings read", find(results, name::kSettingsRead),
                          heap_counted));

  rows.push_back(instructions_row("library instructions per exchange: TCP", instructions.tcp));
  rows.push_back(instructions_row("library instructions per exchange: pty", instructions.pty));
  rows.push_back(instructions_row("library instructions per exchange: settings read", instructions.settings));

  rows.push_back(system_calls_row("system calls per exchange: bare (sleep + round trip)", calls.bare, true));
  rows.push_back(system_calls_row("system calls per exchange: TCP, to the simulator", calls.tcp, false));
  rows.push_back(system_calls_row("system calls per exchange: TCP, to a bare peer", calls.library_on_bare, false));
  return rows;
}

// Works in two passes, because a column's width is known only once every row has been seen.
std::string markdown_table(const std::vector<Row>& rows) {
  const Row header{"figure", "measured", "floor", "ratio", "target", "result"};
  // Returns pointers into the row rather than copies, so the row must outlive the array. This
  // order is also the column order, for the header and the rows alike.
  const auto fields = [](const Row& row) {
    return std::array<const std::string*, 6>{&row.figure, &row.measured, &row.floor,
                                             &row.ratio,  &row.target,   &row.verdict};
  };
  // Columns line up by characters, not bytes: "µ", "×" and "≤" are two or three bytes each.
  const auto width = [](const std::string& text) {
    // Skips UTF-8 continuation bytes, whose top two bits are 10: "≤ 1.05" is 8 bytes but counts as
    // 6.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  };
  std::array<std::size_t, 6> widths{};
  for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = width(*fields(header)[i]);
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = std::max(widths[i], width(*fields(row)[i]));
  }
  std::string out;
  const auto line = [&](const Row& row) {
    out += '|';
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const std::string& text = *fields(row)[i];
      // The subtraction cannot wrap below zero, as each width is the largest found in its column,
      // header included.
      out += ' ' + text + std::string(widths[i] - width(text), ' ') + " |";
    }
    out += '\n';
  };
  line(header);
  out += '|';
  // Two more dashes than the width cover the space on either side of the text: a column 5 wide
  // gets 7.
  for (const std::size_t w : widths) out += std::string(w + 2, '-') + '|';
  out += '\n';
  for (const Row& row : rows) line(row);
  return out;
}

}  // namespace quennet::bench
