// The network settings block: address, mask, gateway (4 bytes each) and a 16-bit value sent
// most significant byte first, 14 bytes in all, written and read in one frame.
#include "command.h"

#include <algorithm>

using namespace quennet;

namespace {

constexpr std::size_t kAddressSize = 4;
constexpr std::size_t kValue16Size = 2;
constexpr std::size_t kBlockSize = 3 * kAddressSize + kValue16Size;

}  // namespace

extern "C" QUENNET_API int Config_SetIntrnetAccess(QuennetHandle hCom, QuennetHandle sock, const unsigned char* ip,
                                                   const unsigned char* mask, const unsigned char* gateway,
                                                   const unsigned char* value16, int readerAddr) {
  if (ip == nullptr || mask == nullptr || gateway == nullptr || value16 == nullptr) return QUENNET_ERR_ARGUMENT;
  std::uint8_t block[kBlockSize];
  std::uint8_t* at = block;
  at = std::copy_n(ip, kAddressSize, at);
  at = std::copy_n(mask, kAddressSize, at);
  at = std::copy_n(gateway, kAddressSize, at);
  std::copy_n(value16, kValue16Size, at);
  return command::send(hCom, sock, readerAddr, code::kSetNetwork, block);
}

extern "C" QUENNET_API int Config_GetIntrnetAccess(QuennetHandle hCom, QuennetHandle sock, unsigned char* ip,
                                                   unsigned char* mask, unsigned char* gateway, unsigned char* value16,
                                                   int readerAddr) {
  if (ip == nullptr || mask == nullptr || gateway == nullptr || value16 == nullptr) return QUENNET_ERR_ARGUMENT;
  command::Reply reply;
  const int result = command::transact(hCom, sock, readerAddr, code::kGetNetwork, {}, reply);
  if (result != QUENNET_OK) return result;
  const std::uint8_t* at = &reply.bytes[frame::kDataAt];
  std::copy_n(at, kAddressSize, ip);
  std::copy_n(at + kAddressSize, kAddressSize, mask);
  std::copy_n(at + 2 * kAddressSize, kAddressSize, gateway);
  std::copy_n(at + 3 * kAddressSize, kValue16Size, value16);
  return QUENNET_OK;
}
