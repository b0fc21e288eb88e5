// IPv4 text and peer addresses, the same on every platform: tcp_parse_ipv4 of os.h, and the
// sockaddr_in both socket units connect with.
#include "socket_address.h"

// The one difference is where the declarations live.
#if defined(_WIN32)
#  include <winsock2.h>
#  include <ws2tcpip.h>
#else
#  include <arpa/inet.h>
#  include <netinet/in.h>
#endif

namespace quennet::os {

bool tcp_parse_ipv4(const char* text, std::uint32_t* address_be) {
  in_addr address{};
  if (::inet_pton(AF_INET, text, &address) != 1) return false;
  *address_be = address.s_addr;
  return true;
}

void fill_ipv4_peer(sockaddr_in& peer, std::uint32_t address_be, std::uint16_t port) {
  peer = sockaddr_in{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = address_be;
}

}  // namespace quennet::os
