// The tool's own serial link and the six commands it sends over it. It is the library's serial
// link with the tool's pause (none) and time-outs (much longer), and closing reports success
// with 0.
//
// Every result but closing's says whether the reader got or gave what was asked: a caller
// that means to ignore one says so.
#pragma once

#include <quennet/quennet.h>

#include <cstdint>

namespace velmora {

// 0, or QUENNET_ERR_OPEN, _GET_SETTINGS, _SET_SETTINGS, _SET_TIMEOUTS (the port then stays
// open with its handle in *hComOut).
[[nodiscard]] int Com_Open(QuennetHandle* hComOut, const char* portName, int baud);
// 0, 101, 201 or 301; writes the frame's checksum and the reply into `reply` (1024 bytes).
[[nodiscard]] int Com_SendAndRecv(QuennetHandle hCom, unsigned char* frame, unsigned char* reply, int frameLen);
// 0 when closed, 1 when closing failed, QUENNET_ERR_NO_HANDLE for 0.
int Com_Close(QuennetHandle hCom);

// The commands: 0, 101, 201, 301 or 401; QUENNET_ERR_ARGUMENT for a count of 0 or less.
// `value16` travels most significant byte first; only its low 16 bits are sent.
[[nodiscard]] int Com_SetIntrnetAccess(QuennetHandle hCom, const std::uint8_t* ip, const std::uint8_t* mask,
                                       const std::uint8_t* gateway, int value16, int readerAddr);
[[nodiscard]] int Com_GetIntrnetAccess(QuennetHandle hCom, std::uint8_t* ip, std::uint8_t* mask, std::uint8_t* gateway,
                                       std::uint16_t* value16, int readerAddr);
[[nodiscard]] int Com_SetParameter(QuennetHandle hCom, int paramAddr, int count, const std::uint8_t* data,
                                   int readerAddr);
[[nodiscard]] int Com_GetParameter(QuennetHandle hCom, int paramAddr, int count, std::uint8_t* data, int readerAddr);
[[nodiscard]] int Com_GetVersion(QuennetHandle hCom, std::uint8_t* major, std::uint8_t* minor, int readerAddr);
[[nodiscard]] int Com_ResetReader(QuennetHandle hCom, int readerAddr);

}  // namespace velmora
