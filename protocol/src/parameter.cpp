// Parameter memory: byte-addressed reader settings, moved one frame per byte. Addresses are
// 8-bit and wrap from 255 to 0; the first failing byte ends a run.
#include "command.h"

using namespace quennet;
using command::low_byte;

extern "C" QUENNET_API int Parameter_SetReader(QuennetHandle hCom, QuennetHandle sock, int paramAddr, int count,
                                               const unsigned char* data, int readerAddr) {
  const std::uint8_t bytes = low_byte(count);
  if (bytes == 0 || data == nullptr) return QUENNET_ERR_ARGUMENT;
  command::Reply reply;
  std::uint8_t address = low_byte(paramAddr);
  for (std::size_t j = 0; j < bytes; ++j, ++address) {
    const std::uint8_t request[] = {address, data[j]};
    const int result = command::transact(hCom, sock, readerAddr, code::kWriteParameter, request, reply);
    if (result != QUENNET_OK) return result;
  }
  return QUENNET_OK;
}

extern "C" QUENNET_API int Parameter_GetReader(QuennetHandle hCom, QuennetHandle sock, int paramAddr, int count,
                                               unsigned char* data, int readerAddr) {
  if (count <= 0 || data == nullptr) return QUENNET_ERR_ARGUMENT;
  command::Reply reply;
  std::uint8_t address = low_byte(paramAddr);
  for (int i = 0; i < count; ++i, ++address) {
    const std::uint8_t request[] = {address};
    const int result = command::transact(hCom, sock, readerAddr, code::kReadParameter, request, reply);
    if (result != QUENNET_OK) return result;
    data[i] = reply[frame::kDataAt];
  }
  return QUENNET_OK;
}
