// A simulated reader and one library link to it, over TCP on loopback or over a pty (the
// handle of the other link reads 0, as the commands take it); and the field tool's settings
// read over TCP.
#pragma once

#include <quennet/quennet.h>
#include <quennet/sim/simulator.h>

#include "settings_layout.h"

#include <cstdint>
#include <string>

namespace quennet::bench {

class TcpReader {
 public:
  TcpReader() {
    const std::uint16_t port = sim.start_tcp();
    result_ = Socket_ConnectSocket(&sock_, "127.0.0.1", port);
  }
  ~TcpReader() {
    if (sock_ != 0) Socket_CloseSocket(sock_);
  }
  TcpReader(const TcpReader&) = delete;
  TcpReader& operator=(const TcpReader&) = delete;

  int open_result() const { return result_; }
  QuennetHandle hCom() const { return 0; }
  QuennetHandle sock() const { return sock_; }

  sim::Simulator sim;

 private:
  int result_ = QUENNET_OK;
  QuennetHandle sock_ = 0;
};

class PtyReader {
 public:
  PtyReader() {
    const std::string path = sim.start_pty();
    result_ = Serial_OpenSeries(&hCom_, path.c_str(), 115200);
  }
  ~PtyReader() {
    if (hCom_ > 0) Serial_CloseSeries(hCom_);
  }
  PtyReader(const PtyReader&) = delete;
  PtyReader& operator=(const PtyReader&) = delete;

  int open_result() const { return result_; }
  QuennetHandle hCom() const { return hCom_; }
  QuennetHandle sock() const { return 0; }

  sim::Simulator sim;

 private:
  int result_ = QUENNET_OK;
  QuennetHandle hCom_ = 0;
};

// Exchanges in one settings read: one per parameter byte, one for the network block.
inline constexpr int kSettingsReadExchanges = QUENNET_PARAM_MAC_SIZE + 1 + QUENNET_PARAM_DESTINATION_SIZE;

// The library calls of the field tool's Read over TCP: the MAC address, the network block, the
// destination address and port. QUENNET_OK or the first failure.
inline int read_settings(QuennetHandle sock) {
  unsigned char mac[QUENNET_PARAM_MAC_SIZE];
  unsigned char destination[QUENNET_PARAM_DESTINATION_SIZE];
  quennet::values::NetworkBlock block{};
  int result = Parameter_GetReader(0, sock, QUENNET_PARAM_MAC, QUENNET_PARAM_MAC_SIZE, mac, 255);
  if (result == QUENNET_OK)
    result = Config_GetIntrnetAccess(0, sock, block.ip.data(), block.mask.data(), block.gateway.data(),
                                     block.value16.data(), 255);
  if (result == QUENNET_OK)
    result = Parameter_GetReader(0, sock, QUENNET_PARAM_DESTINATION, QUENNET_PARAM_DESTINATION_SIZE, destination, 255);
  return result;
}

}  // namespace quennet::bench
