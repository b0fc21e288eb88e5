/*
 * quennet.h - command API of the RFID tag reader.
 *
 * One request frame goes out, one reply frame comes back. A link is a TCP
 * connection to the reader's Ethernet port or a serial port; it belongs to
 * the caller from the moment an open function stores its handle into the
 * caller's variable until the caller hands it to the matching close function.
 * The library keeps no state between calls, starts no thread, takes no lock
 * and allocates nothing on the heap: calls on different links may run on
 * different threads at once, calls on the same link must not overlap.
 *
 * Every function returns an int result: QUENNET_OK (0) for success, one of
 * the QUENNET_ERR_* codes otherwise (Serial_CloseSeries is the one exception,
 * see there). Quennet_ResultText() turns any result into a short text.
 *
 * Handles: a value of 0 always means "no link". Descriptors handed out by
 * this library are never 0, 1 or 2.
 */
#ifndef QUENNET_QUENNET_H
#define QUENNET_QUENNET_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(QUENNET_BUILDING)
#    define QUENNET_API __declspec(dllexport)
#  else
#    define QUENNET_API __declspec(dllimport)
#  endif
#else
#  define QUENNET_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** A serial port handle or a TCP socket: wide enough for any descriptor of the platform. */
typedef intptr_t QuennetHandle;

/** The value an open function leaves in the caller's variable when the device cannot be opened. */
#define QUENNET_INVALID_HANDLE ((QuennetHandle)-1)

/** @name Result codes
 * @{ */
/** Success. */
#define QUENNET_OK 0
/** Sending failed: the connection is gone, or the serial write went out short. */
#define QUENNET_ERR_SEND 101
/** Receiving failed: no reply by the time-out, a receive error, the reader closed the
 *  connection; on the serial link also a failed write. */
#define QUENNET_ERR_RECEIVE 201
/** The reply is malformed or refused: its first byte is not 0x0B, it stopped short of the
 *  length it announced, or the reader answered with a non-zero status. */
#define QUENNET_ERR_REPLY 301
/** The reply's checksum is wrong. */
#define QUENNET_ERR_CHECKSUM 401
/** Both handles given, or neither: a command needs exactly one link. Nothing was sent. */
#define QUENNET_ERR_LINK_CHOICE 501
/** A required pointer is NULL or a length is out of range. Nothing was sent. */
#define QUENNET_ERR_ARGUMENT 502
/** The socket layer did not start (never on Linux, where there is none to start). */
#define QUENNET_ERR_SOCKET_LAYER (-1)
/** The TCP connection did not complete: not an IPv4 address, refused, no answer within
 *  2 seconds, or a socket could not be created or configured. */
#define QUENNET_ERR_CONNECT (-2)
/** The serial device does not exist, cannot be opened, or is in use (also by this process). */
#define QUENNET_ERR_OPEN (-3)
/** The serial device's settings cannot be read (it is not a serial device). */
#define QUENNET_ERR_GET_SETTINGS (-4)
/** The serial device refused the line settings or the baud rate. */
#define QUENNET_ERR_SET_SETTINGS (-5)
/** The serial device refused its time-outs (not returned on Linux: time-outs are the library's own). */
#define QUENNET_ERR_SET_TIMEOUTS (-6)
/** A close function was given the handle 0. */
#define QUENNET_ERR_NO_HANDLE (-7)
/** The socket's blocking mode could not be switched. */
#define QUENNET_ERR_BLOCKING_MODE (-12345)
/** Serial_CloseSeries: the handle was closed (its one success value). */
#define QUENNET_SERIAL_CLOSED 1
/** @} */

/**
 * A short static English text for a result code, for logs and messages.
 * Every int is accepted; an unknown code gives "unknown result". Never NULL.
 */
QUENNET_API const char* Quennet_ResultText(int result);

/* ------------------------------------------------------------------------ */
/** @name TCP link
 * @{ */

/**
 * Open a TCP connection to a reader.
 *
 * @param sockOut  The caller's socket variable. The new socket is stored here as soon as it
 *                 exists, so after a failure it holds the socket, which stays open: the caller
 *                 closes it with Socket_CloseSocket.
 * @param ipText   The reader's IPv4 address in dotted-decimal text. Names are never resolved.
 * @param port     The reader's TCP port; only the low 16 bits are used.
 *
 * @return QUENNET_OK when connected;
 *         QUENNET_ERR_CONNECT when @p ipText is not an IPv4 address (no connection is attempted
 *         and @p sockOut holds the unconnected socket), a socket option cannot be set, the reader
 *         refused the connection, or it did not answer within 2 seconds;
 *         QUENNET_ERR_BLOCKING_MODE when the socket's blocking mode cannot be switched;
 *         QUENNET_ERR_ARGUMENT when @p sockOut or @p ipText is NULL (nothing is created).
 *
 * The socket has send and receive time-outs of 2000 ms.
 */
QUENNET_API int Socket_ConnectSocket(QuennetHandle* sockOut, const char* ipText, int port);

/**
 * One command and reply exchange on a TCP link.
 *
 * Pauses 5 ms, fills the checksum into the frame's last byte, discards whatever late bytes
 * of an earlier reply are still waiting, and sends the frame. It then gathers one reply
 * frame into @p reply from byte 0: the 3 header bytes, then as many bytes as the reply's
 * length byte announces, all within one 2000 ms receive time-out. Bytes of @p reply past
 * the reply keep their contents. The reply's checksum is left to the caller.
 *
 * @param sock      An open socket.
 * @param frame     The command frame, @p frameLen bytes, last byte 0; its checksum is written.
 * @param reply     The caller's reply buffer of 1024 bytes.
 * @param frameLen  The frame's length, at least 5.
 *
 * @return QUENNET_OK when a reply arrived whole with status 0, or at once after sending
 *         when the frame's command code is 0x3F (a command without a reply; @p reply untouched);
 *         QUENNET_ERR_SEND when the frame could not be sent;
 *         QUENNET_ERR_RECEIVE when no byte arrived within 2000 ms, receiving failed or the
 *         reader closed the connection;
 *         QUENNET_ERR_REPLY when the first reply byte is not 0x0B, the rest of the reply
 *         did not arrive in time, or the reply's status is not 0;
 *         QUENNET_ERR_ARGUMENT when @p frame or @p reply is NULL or @p frameLen is below 5.
 */
QUENNET_API int Socket_SendAndRecv(QuennetHandle sock, unsigned char* frame, unsigned char* reply,
                                   int frameLen);

/**
 * Close a TCP link.
 *
 * @param sock  The socket to close.
 * @return QUENNET_OK after closing (the outcome of the close itself is not reported);
 *         QUENNET_ERR_NO_HANDLE when @p sock is 0.
 */
QUENNET_API int Socket_CloseSocket(QuennetHandle sock);

/** @} */
/* ------------------------------------------------------------------------ */
/** @name Serial link
 * @{ */

/**
 * Open and configure a serial port.
 *
 * The port is taken for exclusive use, set to raw binary mode (no echo, no line editing, no
 * character translation, no XON/XOFF), 8 data bits, no parity, one stop bit, at @p baud;
 * hardware flow control stays as the port had it. A read or write of N bytes may take at most
 * 50 x N + 500 ms, and a read ends when 100 ms pass between two bytes.
 *
 * @param hComOut   The caller's handle variable. The handle is stored here as soon as the
 *                  device is open; when it cannot be opened this holds QUENNET_INVALID_HANDLE.
 *                  After a later failure the port stays open with its handle here, and the
 *                  caller closes it with Serial_CloseSeries.
 * @param portName  A device path such as "/dev/ttyUSB0", or a name "COMn" (also "\\.\COMn",
 *                  any case) resolved as the README's "Serial port names" section describes.
 * @param baud      The baud rate in bits per second: a standard rate or any other positive
 *                  integer the device accepts.
 *
 * @return QUENNET_OK when the port is open and configured;
 *         QUENNET_ERR_OPEN when the device does not exist, cannot be opened, or is in use;
 *         QUENNET_ERR_GET_SETTINGS when the device's settings cannot be read;
 *         QUENNET_ERR_SET_SETTINGS when the settings or @p baud (also 0 or negative) are refused;
 *         QUENNET_ERR_ARGUMENT when @p hComOut or @p portName is NULL (nothing is opened).
 */
QUENNET_API int Serial_OpenSeries(QuennetHandle* hComOut, const char* portName, int baud);

/**
 * One command and reply exchange on a serial link.
 *
 * Pauses 5 ms, fills the checksum into the frame's last byte, discards the receive queue,
 * writes the frame, reads the 3 header bytes of the reply and then as many bytes as its
 * length byte announces, into @p reply from byte 0. Bytes of @p reply past what arrived keep
 * their contents. Anything after the reply stays queued until the next exchange discards it.
 * The reply's checksum is left to the caller.
 *
 * @param hCom      An open serial handle.
 * @param frame     The command frame, @p frameLen bytes, last byte 0; its checksum is written.
 * @param reply     The caller's reply buffer of 1024 bytes.
 * @param frameLen  The frame's length, at least 5.
 *
 * @return QUENNET_OK when a reply arrived whole with status 0;
 *         QUENNET_ERR_SEND when fewer bytes were written than the frame holds;
 *         QUENNET_ERR_RECEIVE when the write failed, or no byte of the reply arrived by the
 *         time-out (650 ms), or reading failed;
 *         QUENNET_ERR_REPLY when the header came short or did not start with 0x0B, fewer bytes
 *         followed than announced, or the reply's status is not 0;
 *         QUENNET_ERR_ARGUMENT when @p frame or @p reply is NULL or @p frameLen is below 5.
 */
QUENNET_API int Serial_SendAndRecv(QuennetHandle hCom, unsigned char* frame, unsigned char* reply,
                                   int frameLen);

/**
 * Close a serial port, giving up its exclusive use.
 *
 * @param hCom  The handle to close.
 * @return QUENNET_SERIAL_CLOSED (1) when the handle was closed; 0 when closing it failed;
 *         QUENNET_ERR_NO_HANDLE when @p hCom is 0. Note that here 1, not 0, means success.
 */
QUENNET_API int Serial_CloseSeries(QuennetHandle hCom);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* QUENNET_QUENNET_H */
