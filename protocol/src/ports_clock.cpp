// Output and input ports, the reader's clock, and the two public records.
#include "command.h"

using namespace quennet;
using command::low_byte;

namespace {

// The seven bytes of a ReaderTime.
constexpr std::size_t kTimeSize = 7;

}  // namespace

// Copies byte by byte and returns the target, so assignments can be chained and assigning a record
// to itself leaves it unchanged.
ReaderTime& ReaderTime::operator=(const ReaderTime& other) {
  first = other.first;
  second = other.second;
  third = other.third;
  fourth = other.fourth;
  fifth = other.fifth;
  sixth = other.sixth;
  seventh = other.seventh;
  return *this;
}

hComSocket& hComSocket::operator=(const hComSocket& other) {
  hCom = other.hCom;
  sock = other.sock;
  return *this;
}

// Both ints are cut to one byte before sending, port first and value second: ioPort 257 goes out
// as 1.
extern "C" QUENNET_API int Config_SetOutPort(QuennetHandle hCom, QuennetHandle sock, int ioPort, int ioValue,
                                             int readerAddr) {
  const std::uint8_t data[] = {low_byte(ioPort), low_byte(ioValue)};
  return command::send(hCom, sock, readerAddr, code::kSetOutPort, data);
}

extern "C" QUENNET_API int Config_GetInPort(QuennetHandle hCom, QuennetHandle sock, int ioPort,
                                            unsigned char* ioValue, int readerAddr) {
  if (ioValue == nullptr) return QUENNET_ERR_ARGUMENT;
  const std::uint8_t request[] = {low_byte(ioPort)};
  command::Reply reply;
  // The final 1 is the number of data bytes the reply has to carry, so the byte read after the
  // result check is one the reader sent.
  const int result = command::transact(hCom, sock, readerAddr, code::kGetInPort, request, reply, 1);
  if (result != QUENNET_OK) return result;
  *ioValue = reply[frame::kDataAt];
  return QUENNET_OK;
}

extern "C" QUENNET_API int Config_SetReaderTime(QuennetHandle hCom, QuennetHandle sock, ReaderTime time,
                                                int readerAddr) {
  // The order of this list is the order in the frame, and Config_GetReaderTime unpacks in the same
  // order, so a time read there can be handed back here unchanged.
  const std::uint8_t data[] = {time.first, time.second, time.third, time.fourth,
                               time.fifth, time.sixth,  time.seventh};
  return command::send(hCom, sock, readerAddr, code::kSetReaderTime, data);
}

extern "C" QUENNET_API int Config_GetReaderTime(QuennetHandle hCom, QuennetHandle sock, ReaderTime* time,
                                                int readerAddr) {
  // Checked before the exchange, so a call with no place for the answer sends nothing to the
  // reader.
  if (time == nullptr) return QUENNET_ERR_ARGUMENT;
  command::Reply reply;
  const int result = command::transact(hCom, sock, readerAddr, code::kGetReaderTime, {}, reply, kTimeSize);
  // A failed exchange returns its own code and leaves *time as the caller had it.
  if (result != QUENNET_OK) return result;
  // kTimeSize in the call above covers the highest index used here, at[6].
  const std::uint8_t* at = &reply.bytes[frame::kDataAt];
  time->first = at[0];
  time->second = at[1];
  time->third = at[2];
  time->fourth = at[3];
  time->fifth = at[4];
  time->sixth = at[5];
  time->seventh = at[6];
  return QUENNET_OK;
}
