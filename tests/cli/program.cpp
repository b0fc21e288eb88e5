// The platform-free helpers of the program runner; see program.h. program_posix.cpp and
// program_win32.cpp start the program and make temporary files.
#include "program.h"

#include <cstdio>
#include <sstream>

namespace quennet::cli::test {

// Splits captured output into lines, picks the frames out of a trace, completes frames with their
// checksum and starts simulated readers. Tests can build an expected frame with with_checksum and
// compare it with what traced finds in a run's standard error.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> traced(const std::string& err, const std::string& direction) {
  std::vector<std::string> frames;
  // The blanks on both sides make the direction match as a whole word, and the frame starts right
  // after the second.
  const std::string marker = " " + direction + " ";
  for (const std::string& line : lines_of(err)) {
    if (line.rfind("trace +", 0) != 0) continue;
    const std::size_t at = line.find(marker);
    if (at != std::string::npos) frames.push_back(line.substr(at + marker.size()));
  }
  return frames;
}

std::string with_checksum(const std::string& spaced_hex) {
  std::istringstream in(spaced_hex);
  unsigned sum = 0;
  for (std::string byte; in >> byte;) sum += static_cast<unsigned>(std::stoul(byte, nullptr, 16));
  char text[8];
  // The checksum brings the byte sum to a multiple of 256: 0A + FF + 02 + 22 is 0x12D, and 0x100 -
  // 0x2D is D3. The outer mask turns 0x100 into 00 when the sum already is one.
  std::snprintf(text, sizeof text, " %02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return spaced_hex + text;
}

SimulatedReader::SimulatedReader(LinkKind kind) {
  if (kind == LinkKind::Tcp) {
    name_ = "tcp:127.0.0.1:" + std::to_string(sim.start_tcp());
  } else {
    serial_side_.emplace(sim);
    name_ = "serial:" + serial_side_->port();
  }
}

}  // namespace quennet::cli::test
