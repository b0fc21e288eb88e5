// An in-process simulator plus clients on either front end, started on first use.
#pragma once

#include <quennet/sim/simulator.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "raw_client.h"

namespace quennet::sim::test {

enum class Link { kTcp, kPty };

inline std::string link_name(Link link) { return link == Link::kTcp ? "Tcp" : "Pty"; }
inline void PrintTo(Link link, std::ostream* out) { *out << link_name(link); }

class SimulatorFixture {
 public:
  // Starts each front end once and keeps its port or slave path, since a second `start_tcp`
  // throws. Later calls add another client to the same front end: two Tcp connects share one port.
  RawClient connect(Link link) {
    if (link == Link::kTcp) {
      if (!port_) port_ = sim.start_tcp();
      return RawClient::tcp(*port_);
    }
    if (slave_.empty()) slave_ = sim.start_pty();
    return RawClient::pty(slave_);
  }

  // Public so that tests can set faults and read the record directly.
  Simulator sim;

 private:
  std::optional<std::uint16_t> port_;
  std::string slave_;
};

}  // namespace quennet::sim::test
