// Parameter memory: byte-addressed reader settings, moved one frame per byte. Addresses are
// 8-bit and wrap from 255 to 0; the first failing byte ends a run.
#include "shared_commands.h"

using namespace quennet;
using command::low_byte;

// Only the count's low byte says how many bytes are written.
extern "C" QUENNET_API int Parameter_SetReader(QuennetHandle hCom, QuennetHandle sock, int paramAddr, int count,
                                               const unsigned char* data, int readerAddr) {
  const std::uint8_t bytes = low_byte(count);
  if (bytes == 0 || data == nullptr) return QUENNET_ERR_ARGUMENT;
  return command::write_parameters(command::library_link(hCom, sock), readerAddr, paramAddr, bytes, data);
}

extern "C" QUENNET_API int Parameter_GetReader(QuennetHandle hCom, QuennetHandle sock, int paramAddr, int count,
                                               unsigned char* data, int readerAddr) {
  if (count <= 0 || data == nullptr) return QUENNET_ERR_ARGUMENT;
  return command::read_parameters(command::library_link(hCom, sock), readerAddr, paramAddr,
                                  static_cast<std::size_t>(count), data);
}
