// A simulated reader and an open library link to it, over TCP or over a serial port (a pty of
// its own; on Windows a COM port that leads to one): the link fixture of the protocol and
// robustness tests. The link is a quennet::reader's; the C functions take its handles from
// hCom() and sock(). The tool tests name their links by the same LinkKind.
#pragma once

#include <quennet/quennet.h>
#include <quennet/reader.hpp>
#include <quennet/sim/simulator.h>

#include "test_platform.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

namespace quennet::testing_support {

enum class LinkKind { Tcp, Pty };

inline std::string link_name(LinkKind kind) { return kind == LinkKind::Tcp ? "Tcp" : "Pty"; }
inline void PrintTo(LinkKind kind, std::ostream* out) { *out << link_name(kind); }

class SimulatedReader {
 public:
  explicit SimulatedReader(LinkKind kind) : kind_(kind) {
    if (kind == LinkKind::Tcp) {
      port_ = sim.start_tcp();
    } else {
      serial_side_.emplace(sim);
    }
    open();
  }
  SimulatedReader(const SimulatedReader&) = delete;
  SimulatedReader& operator=(const SimulatedReader&) = delete;

  LinkKind kind() const { return kind_; }
  QuennetHandle hCom() const { return reader_.connection().serial_handle(); }
  QuennetHandle sock() const { return reader_.connection().socket_handle(); }
  // The reader at the broadcast address over the link.
  quennet::reader& reader() { return reader_; }
  // The result of the last open.
  int open_result() const { return open_result_; }

  // Closes the link and opens a fresh one (after the reader dropped a TCP connection).
  int reopen() {
    reader_.connection() = quennet::link();
    open();
    return open_result_;
  }

  // True once bytes wait on the link, false when `timeout` passes first.
  bool wait_for_input(std::chrono::milliseconds timeout) const {
    return testing_support::wait_for_input(kind_ == LinkKind::Tcp ? sock() : hCom(), kind_ == LinkKind::Tcp, timeout);
  }

  sim::Simulator sim;

 private:
  void open() {
    std::error_code result;
    if (kind_ == LinkKind::Tcp) {
      reader_.connection() = tcp_link::connect("127.0.0.1", port_, result);
    } else {
      reader_.connection() = serial_link::open(serial_side_->port(), 115200, result);
    }
    open_result_ = result.value();
  }

  LinkKind kind_;
  std::uint16_t port_ = 0;
  std::optional<SerialSide> serial_side_;
  int open_result_ = QUENNET_OK;
  quennet::reader reader_{quennet::link()};
};

}  // namespace quennet::testing_support
