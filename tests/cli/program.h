// Runs the quennet program as a user would (no shell), capturing what it writes and its exit
// status, and simulated readers for it to talk to.
#pragma once

#include <quennet/sim/simulator.h>

#include "test_platform.h"

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quennet::cli::test {

struct ProgramRun {
  int status = -1;  // exit status; -1 when the program did not exit by itself
  std::string out;
  std::string err;
};

// Where the program's standard output goes: a pipe read by the test, a terminal (a pty) of
// unknown width, one 20 columns wide, or /dev/full, where every write fails.
enum class Stdout { Pipe, Terminal, NarrowTerminal, Full };
inline constexpr unsigned short kNarrowColumns = 20;

// Runs `quennet ARGS...` with `env` ("NAME=value") added to this process's environment; kills
// it after `limit`. On Windows the program is quennet.exe beside the test program, its output
// is read with the line ends of text ("\r\n" as "\n"), and only Stdout::Pipe is taken: a
// console cannot be handed to a child there as a pty can.
ProgramRun run_quennet(const std::vector<std::string>& args, Stdout stdout_kind = Stdout::Pipe,
                       const std::vector<std::string>& env = {},
                       std::chrono::seconds limit = std::chrono::seconds(60));

std::vector<std::string> lines_of(const std::string& text);

// The frames of the trace lines "trace +T NAME sent|received XX XX ..." in `err`, for `direction`.
std::vector<std::string> traced(const std::string& err, const std::string& direction);

// The frame bytes with the checksum appended, spaced: "0A FF 02 22" -> "0A FF 02 22 D3".
std::string with_checksum(const std::string& spaced_hex);

// A file holding `text` in the temporary folder, removed again at the end of the test.
class TempFile {
 public:
  explicit TempFile(const std::string& text);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

enum class LinkKind { Tcp, Pty };
inline std::string link_name(LinkKind kind) { return kind == LinkKind::Tcp ? "Tcp" : "Pty"; }
inline void PrintTo(LinkKind kind, std::ostream* out) { *out << link_name(kind); }

// A simulated reader and its name for --reader; a Pty one is reached over its pty (Linux) or
// a COM port that leads to it (Windows).
class SimulatedReader {
 public:
  explicit SimulatedReader(LinkKind kind);
  std::string name() const { return name_; }
  sim::Simulator sim;

 private:
  std::optional<testing_support::SerialSide> serial_side_;
  std::string name_;
};

}  // namespace quennet::cli::test
