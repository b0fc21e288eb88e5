// The link exports: open, exchange and close, over TCP and over a serial port. Arguments are
// checked here; the links themselves are tcp_link.cpp and serial_link.cpp.
#include "serial_link.h"
#include "tcp_link.h"

using namespace quennet;

extern "C" QUENNET_API int Socket_ConnectSocket(QuennetHandle* sockOut, const char* ipText, int port) {
  if (sockOut == nullptr || ipText == nullptr) return QUENNET_ERR_ARGUMENT;
  return tcp::connect(sockOut, ipText, port);
}

extern "C" QUENNET_API int Socket_SendAndRecv(QuennetHandle sock, unsigned char* frame,
                                              unsigned char* reply, int frameLen) {
  // The check also turns away a negative frameLen, which the cast to size_t below would make a
  // huge size.
  if (!frame::exchange_arguments_ok(frame, reply, frameLen)) return QUENNET_ERR_ARGUMENT;
  // The caller's reply buffer is taken to be 1024 bytes whatever its real size; no argument tells
  // its length.
  return tcp::exchange(sock, {frame, static_cast<std::size_t>(frameLen)},
                       frame::ReplyBuffer{reply, frame::kReplyBufferSize});
}

extern "C" QUENNET_API int Socket_CloseSocket(QuennetHandle sock) {
  if (sock == 0) return QUENNET_ERR_NO_HANDLE;
  // tcp::close hands back no outcome, so any non-zero handle gives QUENNET_OK.
  tcp::close(sock);
  return QUENNET_OK;
}

extern "C" QUENNET_API int Serial_OpenSeries(QuennetHandle* hComOut, const char* portName, int baud) {
  if (hComOut == nullptr || portName == nullptr) return QUENNET_ERR_ARGUMENT;
  return serial::open(hComOut, portName, baud, serial::kLibraryTiming);
}

extern "C" QUENNET_API int Serial_SendAndRecv(QuennetHandle hCom, unsigned char* frame,
                                              unsigned char* reply, int frameLen) {
  if (!frame::exchange_arguments_ok(frame, reply, frameLen)) return QUENNET_ERR_ARGUMENT;
  // Same timing as in Serial_OpenSeries: the serial backend expects the time-outs of an exchange
  // to be those set at opening.
  return serial::exchange(hCom, {frame, static_cast<std::size_t>(frameLen)},
                          frame::ReplyBuffer{reply, frame::kReplyBufferSize}, serial::kLibraryTiming);
}

extern "C" QUENNET_API int Serial_CloseSeries(QuennetHandle hCom) {
  if (hCom == 0) return QUENNET_ERR_NO_HANDLE;
  // Unlike the socket's close, success is QUENNET_SERIAL_CLOSED, and 0 means that serial::close
  // reported false.
  return serial::close(hCom) ? QUENNET_SERIAL_CLOSED : 0;
}
