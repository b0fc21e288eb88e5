// A line or machine put in one state of tests/data/entry_states.json, for one link, and the
// names a message must give of what was tried there.
#pragma once

#include "state_table.h"

#include <quennet/sim/simulator.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quennet::states {

// The reader's address that the requests of the other_address state go to; the reply names 7.
inline constexpr int kAskedAddress = 5;

class StateFixture {
 public:
  // `replies_first`: for a port that goes away, the replies that pass before it does (before
  // the next request, or in the middle of the next reply).
  StateFixture(std::string_view state, Link link, unsigned replies_first = 0);
  ~StateFixture();
  StateFixture(const StateFixture&) = delete;
  StateFixture& operator=(const StateFixture&) = delete;

  // What --reader takes ("serial:/dev/pts/4", "tcp:127.0.0.1:PORT").
  std::string reader() const;
  // What Serial_OpenSeries opens (serial) or the TCP port on 127.0.0.1.
  const std::string& port_name() const { return port_name_; }
  std::uint16_t tcp_port() const { return tcp_port_; }
  // The request's reader address: kAskedAddress for other_address, else 255.
  int address() const { return address_; }
  // The texts a failure's message must hold: the device or address and port tried.
  const std::vector<std::string>& tried() const { return tried_; }
  // True for the states whose link is refused from the start: no frame may reach the far end.
  bool refused() const { return refused_; }
  // The frames the far end received, where a simulator stands behind it.
  std::optional<std::size_t> frames() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  Link link_;
  bool refused_ = false;
  std::string port_name_;
  std::uint16_t tcp_port_ = 0;
  int address_ = 255;
  std::vector<std::string> tried_;
};

}  // namespace quennet::states
