// The tool's serial link is the library's, opened with the tool's timing; its commands are
// the library's command units run on that link. What differs stands here: the timing, the
// interfaces that suit the dialog, and the result of closing.
#include "tool_serial_link.h"

#include "serial_link.h"
#include "shared_commands.h"

namespace velmora {
namespace {

using namespace quennet;
using std::chrono::milliseconds;

// No pause before writing; a read or write of N bytes may take 2000 x N + 2000 ms, and 3000 ms
// may pass between two bytes of a reply.
constexpr serial::Timing kToolTiming{
    milliseconds{0}, {milliseconds{3000}, milliseconds{2000}, milliseconds{2000}, milliseconds{2000}, milliseconds{2000}}};

constexpr command::Link tool_link(QuennetHandle hCom) { return command::serial_link(hCom, kToolTiming); }

}  // namespace

int Com_Open(QuennetHandle* hComOut, const char* portName, int baud) {
  return serial::open(hComOut, portName, baud, kToolTiming);
}

int Com_SendAndRecv(QuennetHandle hCom, unsigned char* frame, unsigned char* reply, int frameLen) {
  if (!frame::exchange_arguments_ok(frame, reply, frameLen)) return QUENNET_ERR_ARGUMENT;
  return serial::exchange(hCom, {frame, static_cast<std::size_t>(frameLen)},
                          frame::ReplyBuffer{reply, frame::kReplyBufferSize}, kToolTiming);
}

int Com_Close(QuennetHandle hCom) {
  if (hCom == 0) return QUENNET_ERR_NO_HANDLE;
  return serial::close(hCom) ? 0 : 1;
}

int Com_SetIntrnetAccess(QuennetHandle hCom, const std::uint8_t* ip, const std::uint8_t* mask,
                         const std::uint8_t* gateway, int value16, int readerAddr) {
  const std::uint8_t value16_bytes[] = {command::low_byte(value16 >> 8), command::low_byte(value16)};
  return command::set_network(tool_link(hCom), readerAddr, ip, mask, gateway, value16_bytes);
}

int Com_GetIntrnetAccess(QuennetHandle hCom, std::uint8_t* ip, std::uint8_t* mask, std::uint8_t* gateway,
                         std::uint16_t* value16, int readerAddr) {
  std::uint8_t value16_bytes[command::kValue16Size];
  const int result = command::get_network(tool_link(hCom), readerAddr, ip, mask, gateway, value16_bytes);
  if (result != QUENNET_OK) return result;
  *value16 = static_cast<std::uint16_t>(value16_bytes[0] * 256 + value16_bytes[1]);
  return QUENNET_OK;
}

// The count is a whole number here, not its low byte as in the library.
int Com_SetParameter(QuennetHandle hCom, int paramAddr, int count, const std::uint8_t* data, int readerAddr) {
  if (count <= 0) return QUENNET_ERR_ARGUMENT;
  return command::write_parameters(tool_link(hCom), readerAddr, paramAddr, static_cast<std::size_t>(count), data);
}

int Com_GetParameter(QuennetHandle hCom, int paramAddr, int count, std::uint8_t* data, int readerAddr) {
  if (count <= 0) return QUENNET_ERR_ARGUMENT;
  return command::read_parameters(tool_link(hCom), readerAddr, paramAddr, static_cast<std::size_t>(count), data);
}

int Com_GetVersion(QuennetHandle hCom, std::uint8_t* major, std::uint8_t* minor, int readerAddr) {
  return command::get_version(tool_link(hCom), readerAddr, major, minor);
}

int Com_ResetReader(QuennetHandle hCom, int readerAddr) { return command::reset_reader(tool_link(hCom), readerAddr); }

}  // namespace velmora
