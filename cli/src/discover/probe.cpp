#include "probe.h"

#include <quennet/quennet.h>

namespace quennet::cli::discover {

Probe probe_address(const std::string& ip, int port, int addr) {
  Probe probe;
  QuennetHandle sock = 0;
  if (Socket_ConnectSocket(&sock, ip.c_str(), port) != QUENNET_OK) {
    if (sock != 0) Socket_CloseSocket(sock);
    return probe;
  }
  const int version = Config_GetLocatorVersion(0, sock, &probe.firmware_major, &probe.firmware_minor, addr);
  if (version == QUENNET_OK) {
    probe.answer = Answer::Reader;
    std::array<std::uint8_t, 6> mac{};
    const int read = Parameter_GetReader(0, sock, QUENNET_PARAM_MAC, QUENNET_PARAM_MAC_SIZE, mac.data(), addr);
    if (read == QUENNET_OK) {
      probe.mac = mac;
    } else {
      probe.failure = Quennet_ResultText(read);
    }
  } else {
    probe.answer = version == QUENNET_ERR_RECEIVE ? Answer::Silent : Answer::NotReader;
    if (probe.answer == Answer::NotReader) probe.failure = Quennet_ResultText(version);
  }
  Socket_CloseSocket(sock);
  return probe;
}

}  // namespace quennet::cli::discover
