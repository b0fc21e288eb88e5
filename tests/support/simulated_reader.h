// A simulated reader and an open library link to it, over TCP or over a serial port (a pty of
// its own; on Windows a COM port that leads to one): the link fixture of the protocol and
// robustness tests. The tool tests name their links by the same LinkKind.
#pragma once

#include <quennet/quennet.h>
#include <quennet/sim/simulator.h>

#include "test_platform.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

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
  ~SimulatedReader() { close(); }
  SimulatedReader(const SimulatedReader&) = delete;
  SimulatedReader& operator=(const SimulatedReader&) = delete;

  LinkKind kind() const { return kind_; }
  QuennetHandle hCom() const { return hCom_; }
  QuennetHandle sock() const { return sock_; }
  // The result of the last open.
  int open_result() const { return open_result_; }

  // Closes the link and opens a fresh one (after the reader dropped a TCP connection).
  int reopen() {
    close();
    open();
    return open_result_;
  }

  // True once bytes wait on the link, false when `timeout` passes first.
  bool wait_for_input(std::chrono::milliseconds timeout) const {
    return testing_support::wait_for_input(kind_ == LinkKind::Tcp ? sock_ : hCom_, kind_ == LinkKind::Tcp, timeout);
  }

  sim::Simulator sim;

 private:
  void open() {
    if (kind_ == LinkKind::Tcp) {
      open_result_ = Socket_ConnectSocket(&sock_, "127.0.0.1", port_);
    } else {
      open_result_ = Serial_OpenSeries(&hCom_, serial_side_->port().c_str(), 115200);
    }
  }

  void close() {
    // A failed open leaves its socket or port open too.
    if (sock_ > 0) Socket_CloseSocket(sock_);
    if (hCom_ > 0) Serial_CloseSeries(hCom_);
    sock_ = 0;
    hCom_ = 0;
  }

  LinkKind kind_;
  std::uint16_t port_ = 0;
  std::optional<SerialSide> serial_side_;
  QuennetHandle hCom_ = 0;
  QuennetHandle sock_ = 0;
  int open_result_ = QUENNET_OK;
};

}  // namespace quennet::testing_support
