// The network settings block: address, mask, gateway (4 bytes each) and a 16-bit value sent
// most significant byte first, 14 bytes in all, written and read in one frame.
#include "shared_commands.h"

using namespace quennet;

extern "C" QUENNET_API int Config_SetIntrnetAccess(QuennetHandle hCom, QuennetHandle sock, const unsigned char* ip,
                                                   const unsigned char* mask, const unsigned char* gateway,
                                                   const unsigned char* value16, int readerAddr) {
  if (ip == nullptr || mask == nullptr || gateway == nullptr || value16 == nullptr) return QUENNET_ERR_ARGUMENT;
  return command::set_network(command::library_link(hCom, sock), readerAddr, ip, mask, gateway, value16);
}

extern "C" QUENNET_API int Config_GetIntrnetAccess(QuennetHandle hCom, QuennetHandle sock, unsigned char* ip,
                                                   unsigned char* mask, unsigned char* gateway, unsigned char* value16,
                                                   int readerAddr) {
  if (ip == nullptr || mask == nullptr || gateway == nullptr || value16 == nullptr) return QUENNET_ERR_ARGUMENT;
  return command::get_network(command::library_link(hCom, sock), readerAddr, ip, mask, gateway, value16);
}
