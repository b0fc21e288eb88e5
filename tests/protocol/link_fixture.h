// A simulated reader and an open library link to it, over TCP or over a pty.
#pragma once

#include <quennet/quennet.h>
#include <quennet/sim/simulator.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace quennet::testing_support {

enum class LinkKind { Tcp, Pty };

inline std::string link_name(LinkKind kind) { return kind == LinkKind::Tcp ? "Tcp" : "Pty"; }
// GoogleTest finds this by argument-dependent lookup and prints the link's name instead of a bare
// number.
inline void PrintTo(LinkKind kind, std::ostream* out) { *out << link_name(kind); }

// One handle is opened and the other stays 0, so a test can pass both to an export and reach the
// right link. A failed open does not throw: check open_result() before using the handles.
class SimulatedReader {
 public:
  explicit SimulatedReader(LinkKind kind) : kind_(kind) {
    if (kind == LinkKind::Tcp) {
      const std::uint16_t port = sim.start_tcp();
      result_ = Socket_ConnectSocket(&sock_, "127.0.0.1", port);
    } else {
      const std::string path = sim.start_pty();
      result_ = Serial_OpenSeries(&hCom_, path.c_str(), 115200);
    }
  }
  // The handles are closed while the simulator still runs, because members are destroyed only
  // after this body. Copying is deleted so that no handle is closed twice.
  ~SimulatedReader() {
    if (sock_ != 0) Socket_CloseSocket(sock_);
    if (hCom_ > 0) Serial_CloseSeries(hCom_);
  }
  SimulatedReader(const SimulatedReader&) = delete;
  SimulatedReader& operator=(const SimulatedReader&) = delete;

  // The result of opening the link.
  int open_result() const { return result_; }
  QuennetHandle hCom() const { return hCom_; }
  QuennetHandle sock() const { return sock_; }
  LinkKind kind() const { return kind_; }

  sim::Simulator sim;

 private:
  LinkKind kind_;
  int result_ = QUENNET_OK;
  QuennetHandle hCom_ = 0;
  QuennetHandle sock_ = 0;
};

}  // namespace quennet::testing_support
