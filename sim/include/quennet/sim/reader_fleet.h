// Many simulated readers on consecutive TCP ports of 127.0.0.1 (or on one port of consecutive
// loopback addresses), each with its own memory and
// faults, served by one thread: one event loop (epoll) holds every listener and connection,
// and carries out each reply plan on timers, so a delayed, split or closing reply holds up no
// other connection. Each reader answers as Simulator's TCP front end does (the same core,
// faults, partial-frame rule, idle close and cap of kMaxTcpClients per reader); frames of one
// connection are answered in order, the next one once the reply before it is out. A connection
// whose unanswered frames or unsent reply bytes pass a small bound is not read until they are
// out, and each pass reads a bounded amount, so a client that sends and never reads holds
// neither the memory nor the loop.
//
// POSIX only. Every public member is safe to call from any thread.
#pragma once

#include <quennet/sim/fault.h>
#include <quennet/sim/reader_model.h>
#include <quennet/sim/simulator.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace quennet::sim {

class ReaderFleet {
 public:
  explicit ReaderFleet(std::size_t readers);
  ~ReaderFleet();
  ReaderFleet(const ReaderFleet&) = delete;
  ReaderFleet& operator=(const ReaderFleet&) = delete;

  std::size_t size() const;

  // Listens on 127.0.0.1:first_port and the ports after it, one per reader, and returns the
  // first. With first_port 0, looks for a free run of ports from 10000 up to the ports the
  // kernel hands out to outgoing connections.
  // Throws std::system_error when a port cannot be bound (or no free run is found),
  // std::logic_error when already running.
  std::uint16_t start(std::uint16_t first_port = 0);
  // Listens on one port of the loopback addresses first_host, first_host + 1, ... (host byte
  // order, all within 127.0.0.0/8), one per reader, as readers on a LAN; returns the port. With
  // port 0, on a port the kernel picks that is free on every one of them. Trace lines then start
  // with the reader's address instead of its port. Throws as start() does.
  std::uint16_t start_on_hosts(std::uint32_t first_host, std::uint16_t port = 0);
  // Closes every listener and connection and ends the loop. Idempotent.
  void stop();

  // Reader `index` (0 .. size()-1), as Simulator's members of the same names.
  ReaderModel& model(std::size_t index);
  void set_fault(std::size_t index, std::optional<std::uint8_t> command, Fault fault);
  void set_address(std::size_t index, std::optional<std::uint8_t> address);
  // As Simulator::set_idle_close, for every reader.
  void set_idle_close(std::chrono::milliseconds limit);
  // Trace lines of every reader, each preceded by its port (or address): "4001 rx 0A FF 02 22
  // D3". Called
  // from the loop's thread.
  void set_trace_sink(TraceSink sink);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quennet::sim
