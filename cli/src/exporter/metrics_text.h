// Writes the Prometheus text exposition format (version 0.0.4): a family's HELP and TYPE
// lines, then its samples; label values and help texts escaped as the format asks.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quennet::cli::exporter {

inline constexpr std::string_view kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

using Labels = std::vector<std::pair<std::string_view, std::string>>;

class MetricsText {
 public:
  void family(std::string_view name, std::string_view type, std::string_view help);
  void sample(std::string_view name, const Labels& labels, double value);
  // A line the scraper skips, for whoever reads the page: the reason a probe failed.
  void comment(std::string_view text);
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// "a\"b" for a"b: backslash, double quote and line feed escaped.
std::string label_value(std::string_view value);
// Whole numbers without a fraction; others in the shortest form that reads back the same.
std::string sample_value(double value);

}  // namespace quennet::cli::exporter
