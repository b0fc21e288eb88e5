// Tag operations. The library moves bytes only: access bytes, control codes, tag data and tag
// records are the reader's business.
#include "command.h"

#include <algorithm>

using namespace quennet;
using command::low_byte;

namespace {

// Tag control, read and write requests all begin with this many access bytes, copied from the
// caller without a length check.
constexpr std::size_t kAccessSize = 4;
// Fixed part of the reply to a tag access; data read from a tag comes directly after it.
constexpr std::size_t kResultHeadSize = 5;
// The largest dataLen accepted for a read, and also the largest value its single length byte in
// the request can hold.
constexpr std::size_t kMaxTagRead = 255;
// Records follow the count byte.
constexpr std::size_t kRecordsAt = frame::kDataAt + 1;

// Runs a tag access whose reply starts with the five result bytes, copies them and then
// `data_size` further reply bytes into `result_head`.
int tag_access(QuennetHandle hCom, QuennetHandle sock, int reader_addr, std::uint8_t code,
               std::span<const std::uint8_t> request, std::size_t data_size, unsigned char* result_head) {
  command::Reply reply;
  // The required size covers everything copied below: a read of 8 bytes needs 5 + 8 = 13 data
  // bytes in the reply.
  const int result = command::transact(hCom, sock, reader_addr, code, request, reply, kResultHeadSize + data_size);
  if (result != QUENNET_OK) return result;
  // result_head must have room for the head and the data together. It is written only after
  // success, so a failed access leaves it unchanged.
  std::copy_n(&reply.bytes[frame::kDataAt], kResultHeadSize + data_size, result_head);
  return QUENNET_OK;
}

}  // namespace

// The request carries no data, and the caller gets only the result code; tag records are fetched
// with Activty_GetTagData.
extern "C" QUENNET_API int Activty_TagDiscern(QuennetHandle hCom, QuennetHandle sock, int readerAddr) {
  return command::send(hCom, sock, readerAddr, code::kTagDiscern);
}

extern "C" QUENNET_API int Activty_CloseRF(QuennetHandle hCom, QuennetHandle sock, int readerAddr) {
  return command::send(hCom, sock, readerAddr, code::kCloseRf);
}

extern "C" QUENNET_API int Activty_TagControl(QuennetHandle hCom, QuennetHandle sock,
                                              const unsigned char* accessBytes, int controlCode,
                                              unsigned char* resultHead, int readerAddr) {
  if (accessBytes == nullptr || resultHead == nullptr) return QUENNET_ERR_ARGUMENT;
  // Four access bytes followed by the control code, five bytes in all, which fill the array
  // exactly, so it is passed on whole.
  std::uint8_t request[kAccessSize + 1];
  std::copy_n(accessBytes, kAccessSize, request);
  request[kAccessSize] = low_byte(controlCode);
  // With a data size of 0, resultHead receives just the five result bytes.
  return tag_access(hCom, sock, readerAddr, code::kTagControl, request, 0, resultHead);
}

extern "C" QUENNET_API int Activty_TagRead(QuennetHandle hCom, QuennetHandle sock, const unsigned char* accessBytes,
                                           int tagAddr, int dataLen, unsigned char* resultHead, int readerAddr) {
  // The limit is cast to int so that the comparison stays signed. Negative lengths are refused
  // here, before dataLen is converted to an unsigned size below.
  if (accessBytes == nullptr || resultHead == nullptr || dataLen < 0 ||
      dataLen > static_cast<int>(kMaxTagRead))
    return QUENNET_ERR_ARGUMENT;
  // Access bytes at 0 to 3, tag address at 4, length at 5. The address is cut to its low byte,
  // while the length has been checked and fits.
  std::uint8_t request[kAccessSize + 2];
  std::copy_n(accessBytes, kAccessSize, request);
  request[kAccessSize] = low_byte(tagAddr);
  request[kAccessSize + 1] = low_byte(dataLen);
  // The same length goes to the reader and into the required reply size, so resultHead needs 5 +
  // dataLen bytes.
  return tag_access(hCom, sock, readerAddr, code::kTagRead, request, static_cast<std::size_t>(dataLen),
                    resultHead);
}

extern "C" QUENNET_API int Activty_TagWrite(QuennetHandle hCom, QuennetHandle sock,
                                            const unsigned char* accessBytes, int tagAddr, int dataLen,
                                            const unsigned char* tagData, unsigned char* resultHead,
                                            int readerAddr) {
  // tagData may be null only for a write of length 0, where the copy further down moves nothing.
  if (accessBytes == nullptr || resultHead == nullptr || dataLen < 0 || dataLen > QUENNET_MAX_TAG_WRITE ||
      (dataLen > 0 && tagData == nullptr))
    return QUENNET_ERR_ARGUMENT;
  // Sized for the longest write allowed, so the length check above is what keeps the copy of
  // tagData inside the array.
  std::uint8_t request[kAccessSize + 2 + QUENNET_MAX_TAG_WRITE];
  std::copy_n(accessBytes, kAccessSize, request);
  request[kAccessSize] = low_byte(tagAddr);
  request[kAccessSize + 1] = low_byte(dataLen);
  std::copy_n(tagData, dataLen, request + kAccessSize + 2);
  // Only the filled part is sent: dataLen 4 gives 4 + 2 + 4 = 10 bytes. The written data is not
  // expected back, hence the 0, and resultHead receives five bytes.
  return tag_access(hCom, sock, readerAddr, code::kTagWrite,
                    std::span(request, kAccessSize + 2 + static_cast<std::size_t>(dataLen)), 0, resultHead);
}

extern "C" QUENNET_API int Activty_GetTagData(QuennetHandle hCom, QuennetHandle sock, unsigned char* records,
                                              int* recordCount, int readerAddr) {
  if (records == nullptr || recordCount == nullptr) return QUENNET_ERR_ARGUMENT;
  command::Reply reply;
  // Just the count byte is required, because a reply with no records is valid and gives
  // *recordCount 0.
  const int result = command::transact(hCom, sock, readerAddr, code::kGetTagData, {}, reply, 1);
  if (result != QUENNET_OK) return result;
  // Never more records than the reply carries after its count byte.
  const std::size_t carried = reply.data_size() == 0 ? 0 : (reply.data_size() - 1) / QUENNET_TAG_RECORD_SIZE;
  // The smaller of the two counts wins: a count byte of 3 with only two whole records behind it
  // gives 2. The division rounds down, so a record cut short at the end is left out.
  const std::size_t taken = std::min<std::size_t>(reply[frame::kDataAt], carried);
  // No capacity is passed in, so records must have room for as many whole records as one reply can
  // carry.
  std::copy_n(&reply.bytes[kRecordsAt], taken * QUENNET_TAG_RECORD_SIZE, records);
  *recordCount = static_cast<int>(taken);
  return QUENNET_OK;
}

extern "C" QUENNET_API int Activty_GetReaderStatus(QuennetHandle hCom, QuennetHandle sock,
                                                   unsigned char* readerStatus, int readerAddr) {
  if (readerStatus == nullptr) return QUENNET_ERR_ARGUMENT;
  command::Reply reply;
  // One data byte is required, and *readerStatus is written only when the exchange succeeds. This
  // byte is part of the reply's data and separate from the result code returned.
  const int result = command::transact(hCom, sock, readerAddr, code::kGetReaderStatus, {}, reply, 1);
  if (result != QUENNET_OK) return result;
  *readerStatus = reply[frame::kDataAt];
  return QUENNET_OK;
}
