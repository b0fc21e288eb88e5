#include "tool_serial_link.h"

#include "command_codes.h"
#include "frame.h"
#include "serial_link.h"

#include <algorithm>
#include <array>

namespace velmora {
namespace {

using namespace quennet;
using std::chrono::milliseconds;

// No pause before writing; a read or write of N bytes may take 2000 x N + 2000 ms, and 3000 ms
// may pass between two bytes of a reply.
constexpr serial::Timing kToolTiming{milliseconds{0}, milliseconds{2000}, milliseconds{2000}, milliseconds{3000}};

using Reply = std::array<std::uint8_t, frame::kReplyBufferSize>;

std::uint8_t low_byte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

// One frame to the reader and its reply checked; `reply` is shared by the frames of a run.
int transact(QuennetHandle hCom, int reader_addr, std::uint8_t code, std::span<const std::uint8_t> data,
             Reply& reply) {
  std::array<std::uint8_t, frame::kMaxFrameSize> buffer;
  const std::size_t size = frame::compose(buffer, low_byte(reader_addr), code, data);
  const int result = serial::exchange(hCom, std::span(buffer).first(size), reply, kToolTiming);
  return result != QUENNET_OK ? result : frame::validate_reply(reply);
}

}  // namespace

int Com_Open(QuennetHandle* hComOut, const char* portName, int baud) { return serial::open(hComOut, portName, baud); }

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
  std::array<std::uint8_t, 14> block;
  std::copy_n(ip, 4, block.begin());
  std::copy_n(mask, 4, block.begin() + 4);
  std::copy_n(gateway, 4, block.begin() + 8);
  block[12] = low_byte(value16 >> 8);
  block[13] = low_byte(value16);
  Reply reply{};
  return transact(hCom, readerAddr, code::kSetNetwork, block, reply);
}

int Com_GetIntrnetAccess(QuennetHandle hCom, std::uint8_t* ip, std::uint8_t* mask, std::uint8_t* gateway,
                         std::uint16_t* value16, int readerAddr) {
  Reply reply{};
  const int result = transact(hCom, readerAddr, code::kGetNetwork, {}, reply);
  if (result != QUENNET_OK) return result;
  const std::uint8_t* data = &reply[frame::kDataAt];
  std::copy_n(data, 4, ip);
  std::copy_n(data + 4, 4, mask);
  std::copy_n(data + 8, 4, gateway);
  *value16 = static_cast<std::uint16_t>(data[12] * 256 + data[13]);
  return QUENNET_OK;
}

int Com_SetParameter(QuennetHandle hCom, int paramAddr, int count, const std::uint8_t* data, int readerAddr) {
  if (count <= 0) return QUENNET_ERR_ARGUMENT;
  Reply reply{};
  std::uint8_t address = low_byte(paramAddr);
  for (int i = 0; i < count; ++i, ++address) {
    const std::uint8_t request[] = {address, data[i]};
    const int result = transact(hCom, readerAddr, code::kWriteParameter, request, reply);
    if (result != QUENNET_OK) return result;
  }
  return QUENNET_OK;
}

int Com_GetParameter(QuennetHandle hCom, int paramAddr, int count, std::uint8_t* data, int readerAddr) {
  if (count <= 0) return QUENNET_ERR_ARGUMENT;
  Reply reply{};
  std::uint8_t address = low_byte(paramAddr);
  for (int i = 0; i < count; ++i, ++address) {
    const std::uint8_t request[] = {address};
    const int result = transact(hCom, readerAddr, code::kReadParameter, request, reply);
    if (result != QUENNET_OK) return result;
    data[i] = reply[frame::kDataAt];
  }
  return QUENNET_OK;
}

int Com_GetVersion(QuennetHandle hCom, std::uint8_t* major, std::uint8_t* minor, int readerAddr) {
  Reply reply{};
  const int result = transact(hCom, readerAddr, code::kGetVersion, {}, reply);
  if (result != QUENNET_OK) return result;
  *major = reply[frame::kDataAt];
  *minor = reply[frame::kDataAt + 1];
  return QUENNET_OK;
}

int Com_ResetReader(QuennetHandle hCom, int readerAddr) {
  Reply reply{};
  return transact(hCom, readerAddr, code::kResetReader, {}, reply);
}

}  // namespace velmora
