// RF settings: power, frequency points, antenna, single/fast tag mode, test mode, and the
// sensitivity, which lives in parameter memory at QUENNET_PARAM_SENSITIVITY.
#include "command.h"

#include <algorithm>

using namespace quennet;
using command::low_byte;

namespace {

// Set and get both move exactly this many bytes and take no length from the caller, so the
// caller's power array has to hold four.
constexpr std::size_t kPowerSize = 4;
// Held as one byte because a parameter address takes one byte in the request.
constexpr std::uint8_t kSensitivityAddress = QUENNET_PARAM_SENSITIVITY;

// A frequency point list starts with its count byte; count 0 is the one-point form.
constexpr std::size_t kPointsAt = frame::kDataAt + 1;

// Shared by the antenna, tag mode and test mode setters. Only the low byte of value travels, so
// 258 goes out as 2, and the result of the send is returned as it is.
int set_one_byte(QuennetHandle hCom, QuennetHandle sock, int reader_addr, std::uint8_t code, int value) {
  const std::uint8_t data[] = {low_byte(value)};
  return command::send(hCom, sock, reader_addr, code, data);
}

// Reads a command whose reply carries one byte; returns it through `value`.
int get_one_byte(QuennetHandle hCom, QuennetHandle sock, int reader_addr, std::uint8_t code,
                 std::span<const std::uint8_t> request, std::uint8_t* value) {
  // The reply stays local and one byte is copied out on success only, so on failure the caller's
  // variable keeps its old value. The pointer is not tested here: each caller makes sure it is not
  // null.
  command::Reply reply;
  const int result = command::transact(hCom, sock, reader_addr, code, request, reply, 1);
  if (result == QUENNET_OK) *value = reply[frame::kDataAt];
  return result;
}

}  // namespace

extern "C" QUENNET_API int Config_SetRfPower(QuennetHandle hCom, QuennetHandle sock, const unsigned char* power,
                                             int readerAddr) {
  if (power == nullptr) return QUENNET_ERR_ARGUMENT;
  // The span views the caller's array directly, and its four bytes are sent as they stand, without
  // a range check.
  return command::send(hCom, sock, readerAddr, code::kSetRfPower, std::span(power, kPowerSize));
}

extern "C" QUENNET_API int Config_GetRfPower(QuennetHandle hCom, QuennetHandle sock, unsigned char* power,
                                             int readerAddr) {
  if (power == nullptr) return QUENNET_ERR_ARGUMENT;
  command::Reply reply;
  // Asking for kPowerSize data bytes is what allows the fixed-size copy below; a failed exchange
  // returns before power is touched.
  const int result = command::transact(hCom, sock, readerAddr, code::kGetRfPower, {}, reply, kPowerSize);
  if (result != QUENNET_OK) return result;
  std::copy_n(&reply.bytes[frame::kDataAt], kPowerSize, power);
  return QUENNET_OK;
}

extern "C" QUENNET_API int Config_SetFreqPoint(QuennetHandle hCom, QuennetHandle sock, int pointCount,
                                               const int* points, int readerAddr) {
  // points may not be null even when pointCount is 0, because points[0] is still read and sent in
  // that form.
  if (pointCount < 0 || pointCount > QUENNET_MAX_SET_FREQ_POINTS || points == nullptr) return QUENNET_ERR_ARGUMENT;
  // Count 0 still carries one point.
  const int carried = pointCount == 0 ? 1 : pointCount;
  // Room for the count byte and the longest list that the check above lets through.
  std::uint8_t data[1 + QUENNET_MAX_SET_FREQ_POINTS];
  data[0] = low_byte(pointCount);
  // Each point is cut to its low byte. With pointCount 3 the data is 3, p0, p1, p2, four bytes;
  // with pointCount 0 it is 0, p0, two bytes.
  for (int i = 0; i < carried; ++i) data[1 + i] = low_byte(points[i]);
  // The span ends after the last point filled in, so the unused and uninitialised tail of the
  // array is not sent.
  return command::send(hCom, sock, readerAddr, code::kSetFreqPoints,
                       std::span(data, static_cast<std::size_t>(1 + carried)));
}

extern "C" QUENNET_API int Config_GetFreqPoint(QuennetHandle hCom, QuennetHandle sock, int* pointCount, int* points,
                                               int readerAddr) {
  if (pointCount == nullptr || points == nullptr) return QUENNET_ERR_ARGUMENT;
  command::Reply reply;
  // Only the count byte is required, since the length of the list is not known before the reply is
  // in.
  const int result = command::transact(hCom, sock, readerAddr, code::kGetFreqPoints, {}, reply, 1);
  if (result != QUENNET_OK) return result;
  const std::size_t count = reply[frame::kDataAt];
  // Never more points than the reply carries after its count byte.
  const std::size_t carried = reply.data_size() == 0 ? 0 : reply.data_size() - 1;
  // A count byte of 5 in a reply with 4 data bytes gives carried 3 and taken 3. A count byte of 0
  // with 2 data bytes gives taken 1: that point is stored in points[0] while *pointCount is
  // reported as 0, mirroring the form Config_SetFreqPoint sends.
  const std::size_t taken = std::min(count == 0 ? 1 : count, carried);
  // Each one-byte point is widened to an int. The function is given no capacity, so points needs
  // room for as many entries as the reader may report, and for at least one.
  for (std::size_t i = 0; i < taken; ++i) points[i] = reply[kPointsAt + i];
  *pointCount = static_cast<int>(count == 0 ? 0 : taken);
  return QUENNET_OK;
}

extern "C" QUENNET_API int Config_SetAntenna(QuennetHandle hCom, QuennetHandle sock, int antenna, int readerAddr) {
  return set_one_byte(hCom, sock, readerAddr, code::kSetAntenna, antenna);
}

extern "C" QUENNET_API int Config_GetAntenna(QuennetHandle hCom, QuennetHandle sock, int* antenna, int* antennaExtra,
                                             int readerAddr) {
  if (antenna == nullptr || antennaExtra == nullptr) return QUENNET_ERR_ARGUMENT;
  command::Reply reply;
  // Two data bytes are required, one for each output, so both are set together or, on failure,
  // neither is.
  const int result = command::transact(hCom, sock, readerAddr, code::kGetAntenna, {}, reply, 2);
  if (result != QUENNET_OK) return result;
  *antenna = reply[frame::kDataAt];
  *antennaExtra = reply[frame::kDataAt + 1];
  return QUENNET_OK;
}

extern "C" QUENNET_API int Config_SetSingleFastTagMode(QuennetHandle hCom, QuennetHandle sock, int tagMode,
                                                       int readerAddr) {
  return set_one_byte(hCom, sock, readerAddr, code::kSetTagMode, tagMode);
}

extern "C" QUENNET_API int Config_GetSingleFastTagMode(QuennetHandle hCom, QuennetHandle sock,
                                                       unsigned char* tagMode, int readerAddr) {
  // This test has to come first, because get_one_byte writes through the pointer without looking
  // at it.
  if (tagMode == nullptr) return QUENNET_ERR_ARGUMENT;
  return get_one_byte(hCom, sock, readerAddr, code::kGetTagMode, {}, tagMode);
}

extern "C" QUENNET_API int Config_SetTestMode(QuennetHandle hCom, QuennetHandle sock, int testMode, int readerAddr) {
  return set_one_byte(hCom, sock, readerAddr, code::kSetTestMode, testMode);
}

extern "C" QUENNET_API int Activty_SetSensitivity(QuennetHandle hCom, QuennetHandle sock, int sensitivity,
                                                  int readerAddr) {
  // The same request as one step of a parameter memory write: the address byte, then the value
  // byte. Sensitivity therefore needs no command code of its own.
  const std::uint8_t data[] = {kSensitivityAddress, low_byte(sensitivity)};
  return command::send(hCom, sock, readerAddr, code::kWriteParameter, data);
}

extern "C" QUENNET_API int Activty_GetSensitivity(QuennetHandle hCom, QuennetHandle sock, int* sensitivity,
                                                  int readerAddr) {
  if (sensitivity == nullptr) return QUENNET_ERR_ARGUMENT;
  const std::uint8_t request[] = {kSensitivityAddress};
  // get_one_byte delivers a byte while the caller holds an int, so the value passes through this
  // local and is widened only after success.
  std::uint8_t value = 0;
  const int result = get_one_byte(hCom, sock, readerAddr, code::kReadParameter, request, &value);
  if (result == QUENNET_OK) *sensitivity = value;
  return result;
}
