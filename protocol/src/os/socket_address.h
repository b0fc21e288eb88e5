// The IPv4 address code of the two socket units. Winsock and POSIX name the parts alike
// (inet_pton, in_addr, sockaddr_in, htons); only the headers that declare them differ.
#pragma once

#include "os.h"

#include <cstdint>

struct sockaddr_in;

namespace quennet::os {

// The IPv4 peer `address_be`:`port` as connect() takes it; `peer` is zeroed first.
void fill_ipv4_peer(sockaddr_in& peer, std::uint32_t address_be, std::uint16_t port);

}  // namespace quennet::os
