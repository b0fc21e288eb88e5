// Reader management: firmware version, reset, baud-rate code, error query.
#include "shared_commands.h"

using namespace quennet;
using command::low_byte;

extern "C" QUENNET_API int Config_GetLocatorVersion(QuennetHandle hCom, QuennetHandle sock, unsigned char* major,
                                                    unsigned char* minor, int readerAddr) {
  // Checked before the link is chosen, so a null pointer gives this result even when the handles
  // are wrong too.
  if (major == nullptr || minor == nullptr) return QUENNET_ERR_ARGUMENT;
  return command::get_version(command::library_link(hCom, sock), readerAddr, major, minor);
}

extern "C" QUENNET_API int Config_ResetReader(QuennetHandle hCom, QuennetHandle sock, int readerAddr) {
  return command::reset_reader(command::library_link(hCom, sock), readerAddr);
}

extern "C" QUENNET_API int Config_SetReaderBaud(QuennetHandle hCom, QuennetHandle sock, int baudCode,
                                                int readerAddr) {
  // Only the low byte travels: a baudCode of 256 is sent as 0, and no range check stops it.
  const std::uint8_t data[] = {low_byte(baudCode)};
  return command::send(hCom, sock, readerAddr, code::kSetReaderBaud, data);
}

extern "C" QUENNET_API int ErrorQuery(QuennetHandle hCom, QuennetHandle sock, int readerAddr) {
  // The reply stays in a buffer local to send, so the caller gets the result code and none of the
  // reply's bytes.
  return command::send(hCom, sock, readerAddr, code::kErrorQuery);
}
