// A simulated reader and one library link to it through the C++ face, over TCP on loopback or
// over a pty; and the field tool's settings read over TCP. The link closes before the
// simulator stops.
#pragma once

#include <quennet/quennet.h>
#include <quennet/reader.hpp>
#include <quennet/sim/simulator.h>

#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

namespace quennet::bench {

// What TcpReader and PtyReader share: the reader at the broadcast address over the link they
// open, and the open's result.
class SimulatedLink {
 public:
  SimulatedLink(const SimulatedLink&) = delete;
  SimulatedLink& operator=(const SimulatedLink&) = delete;

  int open_result() const { return open_result_.value(); }
  // The commands, through the C++ face.
  quennet::reader& commands() { return commands_; }

 protected:
  SimulatedLink() = default;
  void open(link opened) { commands_.connection() = std::move(opened); }

  std::error_code open_result_;

 private:
  quennet::reader commands_{link()};
};

class TcpReader : public SimulatedLink {
 public:
  TcpReader() { open(tcp_link::connect("127.0.0.1", sim.start_tcp(), open_result_)); }
  ~TcpReader() { open(link()); }

  sim::Simulator sim;
};

class PtyReader : public SimulatedLink {
 public:
  PtyReader() { open(serial_link::open(sim.start_pty(), 115200, open_result_)); }
  ~PtyReader() { open(link()); }

  sim::Simulator sim;
};

// Exchanges in one settings read: one per parameter byte, one for the network block.
inline constexpr int kSettingsReadExchanges = QUENNET_PARAM_MAC_SIZE + 1 + QUENNET_PARAM_DESTINATION_SIZE;

// The library calls of the field tool's Read over TCP: the MAC address, the network block, the
// destination address and port. QUENNET_OK or the first failure.
inline int read_settings(quennet::reader& reader) {
  std::error_code result;
  reader.mac(result);
  if (!result) reader.network(result);
  if (!result) reader.destination_address(result);
  return result.value();
}

}  // namespace quennet::bench
