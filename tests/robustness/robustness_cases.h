// What the robustness tests share: a simulated reader with a library link to it, one command
// of each family with the answer the reader's model says it must decode to, and every fault
// the simulator injects with the result it must give on each link.
//
// Each call first gives the model fresh values for its round, so that a reply that belongs to
// another call (a late one, or bytes left over from a faulty one) decodes to something else
// and shows.
#pragma once

#include "command_cases.h"
#include "../support/simulated_reader.h"

#include <quennet/quennet.h>
#include <quennet/sim/fault.h>
#include <quennet/sim/simulator.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

namespace quennet::robustness {

using testing_support::LinkKind;
using testing_support::Outputs;
using namespace std::chrono_literals;

// A simulator on one front end and one open library link to it.
using ReaderLink = testing_support::SimulatedReader;

struct FamilyCommand {
  const char* name;
  std::uint8_t code;
  // Frames one call sends.
  int exchanges;
  // Gives the model values of its own for `round`.
  void (*prepare)(sim::ReaderModel& model, int round);
  // What a successful call leaves in the outputs, read from the model before the call.
  Outputs (*expected)(const sim::ReaderModel& model);
  int (*call)(QuennetHandle hCom, QuennetHandle sock, Outputs& out);
};

inline void PrintTo(const FamilyCommand& command, std::ostream* out) { *out << command.name; }

// Config_GetLocatorVersion, Config_GetIntrnetAccess, Parameter_GetReader of 6 bytes,
// Config_GetRfPower, Config_GetReaderTime, Activty_GetTagData.
std::span<const FamilyCommand> family_commands();

enum class FaultKind {
  NoReply,
  WrongChecksum,
  Status,
  Split,
  DelayPastTimeout,
  ClosedMidReply,
  GarbageBefore,
  ExtraAfter,
  SilentAfterK,
};

struct FaultCase {
  const char* name;
  FaultKind kind;
  // The fault as set on the command, for each link.
  sim::Fault (*fault)(LinkKind link);
  int tcp_result;
  int pty_result;
  // Frames answered before the fault strikes.
  int answered_first = 0;
  // The call ends at a time-out.
  bool times_out = false;
  // Bytes of the reply arrive after the call gave up.
  bool late_bytes = false;
  // A TCP connection is gone afterwards.
  bool drops_tcp = false;

  int result(LinkKind link) const { return link == LinkKind::Tcp ? tcp_result : pty_result; }
  bool slow() const { return times_out || late_bytes; }
};

inline void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

std::span<const FaultCase> fault_cases();

// What one call gave.
struct Outcome {
  int result = -1;
  Outputs out;
};

// Prepares the model for `round`, stores what a successful call must show into `*expected`,
// and calls `command` once.
Outcome call_once(ReaderLink& link, const FamilyCommand& command, int round, Outputs* expected);

// The outputs a call that failed after `passed` exchanges of a parameter run leaves: the first
// `passed` bytes of `expected`, every other output untouched.
Outputs first_bytes(const Outputs& expected, int passed);

testing::AssertionResult outputs_equal(const Outputs& got, const Outputs& want);

// After a faulty call: lets late reply bytes land, so that the next exchange discards them
// instead of racing them, and opens a fresh link where the reader dropped the connection.
testing::AssertionResult settle(ReaderLink& link, const FaultCase& fault);

}  // namespace quennet::robustness
