// One address of a discovery: is there a reader, and what is it?
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quennet::cli::discover {

enum class Answer {
  Reader,      // answered the version request
  NotReader,   // accepted, and answered with something no reader sends (or refused the request)
  Silent,      // accepted, then no answer within the time-out (or closed the connection)
  Unreachable  // refused the connection, or nothing answered it within the time-out
};

struct Probe {
  Answer answer = Answer::Unreachable;
  std::uint8_t firmware_major = 0;
  std::uint8_t firmware_minor = 0;
  // Empty when the reader answered its version and not the MAC read.
  std::optional<std::array<std::uint8_t, 6>> mac;
  // Why the MAC read (Reader) or the version request (NotReader) failed, in the library's words.
  std::string failure;
};

// Connects to ip:port, asks for the version (reader address `addr`) and, from a reader that
// answers, reads the MAC; then closes. Read commands only. A silent host costs one time-out:
// nothing more is asked of it once the version request went unanswered.
Probe probe_address(const std::string& ip, int port, int addr);

}  // namespace quennet::cli::discover
