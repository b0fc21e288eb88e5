// What the tests need of the operating system, implemented once per platform
// (posix_test_platform.cpp, win32_test_platform.cpp, chosen by the build): the serial side of a
// simulated reader, waiting for bytes on a link, a refused TCP port, and whether the tests run
// under wine.
#pragma once

#include <quennet/quennet.h>
#include <quennet/sim/simulator.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace quennet::testing_support {

// The serial side of a simulator for as long as this lives. On Linux, a pty of the simulator's
// own. On Windows, one of the COM ports that the test's relay holds (tests/windows/
// serial_relay.py announces them in QUENNET_TEST_SERIAL_PORTS), connected to the simulator
// and given back to the pool when this ends. Throws when the platform has none to give.
class SerialSide {
 public:
  explicit SerialSide(sim::Simulator& sim);
  ~SerialSide();
  SerialSide(const SerialSide&) = delete;
  SerialSide& operator=(const SerialSide&) = delete;

  // What Serial_OpenSeries opens: a device path, or COMn.
  const std::string& port() const { return port_; }

 private:
  std::string port_;
  int slot_ = -1;
};

// True once bytes wait to be read on `handle` (a socket when `socket`, else a serial port);
// false when `timeout` passes first.
bool wait_for_input(QuennetHandle handle, bool socket, std::chrono::milliseconds timeout);

// A TCP port on loopback where nothing listens: bound, never listening, so a connection to it
// is refused. Tests of failed connections use it instead of any other address.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  int port() const { return port_; }

 private:
  std::intptr_t socket_ = -1;
  int port_ = 0;
};

// True under wine, which runs Windows programs without enforcing every Windows rule (a COM
// port opened without sharing can be opened again).
bool running_under_wine();

}  // namespace quennet::testing_support
