// The Prometheus text format; see metrics_text.h.
#include "metrics_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace quennet::cli::exporter {

// Builds the text format line by line in one string: family() writes a family's header, sample() a
// value under it, comment() a remark, and take() hands the string over. Callers write a family
// before its samples, since the order of calls is the order of the page. Label values and numbers
// go through the two free functions here.
std::string label_value(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '"') {
      escaped += "\\\"";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string sample_value(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // The shortest form of a double needs at most 24 characters, so 32 always suffice.
  std::array<char, 32> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() ? std::string(digits.data(), end) : std::string("NaN");
}

void MetricsText::family(std::string_view name, std::string_view type, std::string_view help) {
  text_ += "# HELP ";
  text_ += name;
  text_ += ' ';
  // Help text escapes only line feeds and backslashes; double quotes stay as they are, unlike in
  // label values.
  for (const char c : help)
    text_ += c == '\n' ? std::string("\\n") : c == '\\' ? std::string("\\\\") : std::string(1, c);
  text_ += "\n# TYPE ";
  text_ += name;
  text_ += ' ';
  text_ += type;
  text_ += '\n';
}

void MetricsText::sample(std::string_view name, const Labels& labels, double value) {
  text_ += name;
  if (!labels.empty()) {
    text_ += '{';
    for (std::size_t at = 0; at < labels.size(); ++at) {
      if (at > 0) text_ += ',';
      text_ += labels[at].first;
      text_ += "=\"";
      text_ += label_value(labels[at].second);
      text_ += '"';
    }
    text_ += '}';
  }
  text_ += ' ';
  text_ += sample_value(value);
  text_ += '\n';
}

void MetricsText::comment(std::string_view text) {
  // Never "# HELP" or "# TYPE", whatever the text.
  text_ += "# note: ";
  // A line break would end the comment and leave the rest to be parsed as a sample, so breaks
  // become spaces.
  for (const char c : text) text_ += c == '\n' || c == '\r' ? ' ' : c;
  text_ += '\n';
}

}  // namespace quennet::cli::exporter
