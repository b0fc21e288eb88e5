// The quennet-sim program's command line: its options, their checks and the --help text.
#pragma once

#include <quennet/sim/fault.h>
#include <quennet/sim/reader_model.h>

#include <quennet/sim/simulator.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quennet::sim::program {

inline constexpr int kUsageError = 2;

struct Options {
  bool tcp = false;
  std::uint16_t tcp_port = 0;
  bool pty = false;
  std::string pty_link;
  // The only line speed the pty answers at; empty: any.
  std::optional<std::uint32_t> baud;
  // The reader's own address; empty: it answers every frame with that frame's address.
  std::optional<std::uint8_t> address;
  bool trace = false;
  std::vector<FaultRule> faults;
  Version version;
  // 0: one reader behind the front ends above; otherwise this many TCP readers.
  std::size_t readers = 0;
  std::size_t fault_every = 1;
  // With readers: the first of the consecutive loopback addresses they listen on, all at the
  // one --tcp port (host byte order); empty: 127.0.0.1 and consecutive ports.
  std::optional<std::uint32_t> first_host;
  bool empty_field = false;
  // How long a TCP client may stay idle before it is closed; 0: never.
  std::chrono::milliseconds idle_close = kIdleClose;
};

// The options of argv. Prints --help or --version and exits 0 when asked; for a bad argument
// prints the reason and a pointer to --help on standard error and exits kUsageError.
Options parse(int argc, char** argv);

}  // namespace quennet::sim::program
