/**
 * @file quennet.h
 * @brief Command API of the RFID tag reader.
 *
 * One request frame goes out, one reply frame comes back. A link is a TCP
 * connection to the reader's Ethernet port or a serial port; it belongs to
 * the caller from the moment an open function stores its handle into the
 * caller's variable until the caller hands it to the matching close function.
 * The library keeps no state between calls but one fact about a link that
 * a failed exchange left suspect (when it failed, see @ref late_replies),
 * which the next exchange on that link or its close clears. It starts no
 * thread, takes no lock and allocates nothing on the heap: calls on
 * different links may run on different threads at once, calls on the same
 * link must not overlap.
 *
 * Every function returns an int result: QUENNET_OK (0) for success, one of
 * the QUENNET_ERR_* codes otherwise (Serial_CloseSeries is the one exception,
 * see there). Quennet_ResultText() turns any result into a short text.
 *
 * Handles: a value of 0 always means "no link". Descriptors handed out by
 * this library on Linux are never 0, 1 or 2; Windows hands out no handle 0.
 */
#ifndef QUENNET_QUENNET_H
#define QUENNET_QUENNET_H

#include <stdint.h>

#include <quennet/quennet_version.h>

/** @cond platform */
#if defined(_WIN32)
#  if defined(QUENNET_BUILDING)
#    define QUENNET_API __declspec(dllexport)
#  elif defined(QUENNET_STATIC)
/*   linked from the library's objects, not the DLL (the library's own tests) */
#    define QUENNET_API
#  else
#    define QUENNET_API __declspec(dllimport)
#  endif
#else
#  define QUENNET_API __attribute__((visibility("default")))
#endif

/* Every exported function uses the C calling convention: on 32-bit Windows __cdecl (the
 * caller removes the arguments), spelled out so that a program compiled with another default
 * (/Gz, /Gr, -mrtd) still calls them correctly; on x86_64 and elsewhere the platform's one
 * convention. The records' operator= are member functions: __thiscall on 32-bit Windows, as
 * Microsoft's compiler and g++ both make them. */
#if defined(_WIN32)
#  define QUENNET_CALL __cdecl
#else
#  define QUENNET_CALL
#endif
/** @endcond */

#ifdef __cplusplus
extern "C" {
#endif

/** @defgroup links Links
 * A link is a TCP connection (@ref tcp) or a serial port (@ref serial), named by its handle.
 * @{ */

/** A serial port handle or a TCP socket: wide enough for any descriptor of the platform.
 *  On Windows it holds a HANDLE from CreateFileA (serial) or a Winsock SOCKET (TCP): 32 bits in
 *  the 32-bit DLL, 64 bits in the 64-bit one. On Linux it holds a file descriptor. */
typedef intptr_t QuennetHandle;

/** The value an open function leaves in the caller's variable when the device cannot be opened. */
#define QUENNET_INVALID_HANDLE ((QuennetHandle)-1)

/** @} */

/** @defgroup results Result codes
 * What every function returns: QUENNET_OK (0) for success, a QUENNET_ERR_* code otherwise;
 * Serial_CloseSeries alone returns QUENNET_SERIAL_CLOSED when it succeeds.
 * @{ */
/** Success. */
#define QUENNET_OK 0
/** Sending failed: the connection is gone, or the serial write went out short. */
#define QUENNET_ERR_SEND 101
/** Receiving failed: no reply by the time-out, a receive error, the reader closed the
 *  connection, or the reply that came was another reader's (see @ref reader_address); on the
 *  serial link also a failed write. */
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

/**
 * A short static English text for a result code, for logs and messages.
 *
 * @param result  Any int: a result of this library or not.
 * @return The text, static and never NULL; an unknown code gives "unknown result".
 */
QUENNET_API const char* QUENNET_CALL Quennet_ResultText(int result);

/** @} */

/** @defgroup reader_address Whose reply answers
 * @ingroup results
 * Each command frame carries the address of the reader it is for: @p readerAddr of a command,
 * byte 1 of the frame given to an exchange. When that address is 255, the reply of whichever
 * reader answers is taken. Otherwise a reply answers only when its own address byte (byte 1)
 * is that same address: a whole reply that carries any other (another reader's on a shared
 * line, or 255) is stray input, never the answer, whatever its status and checksum. The
 * exchange then ends with QUENNET_ERR_RECEIVE, as when nothing came from the addressed reader,
 * and the link is suspect as after a time-out (@ref late_replies), since the addressed
 * reader's own reply may still follow; a command writes none of its out-parameters. A
 * neighbour's frames therefore never answer a later command to another reader either: each one
 * met in a reply's place fails that command the same way.
 */

/** @defgroup late_replies What a failed exchange costs, and the next one
 * @ingroup results
 * Frames carry no sequence number: a reply that arrives late, the rest of a cut one or a flood
 * could be taken for the next command's reply. A call that failed with a time-out, a malformed
 * reply, another reader's reply (@ref reader_address), a wrong checksum or a reply too short
 * for its command returns at once, at its documented time: a reader that stays silent costs
 * its time-out, 2 s (plus the 5 ms pause) over TCP and 650 ms (plus the pause) over a serial
 * port. The link is then suspect from that moment, and the next exchange on it pays for the
 * safety, only when it starts soon after:
 * - it first drops whatever has arrived since;
 * - when it starts within the window (700 ms after a time-out in which nothing arrived or after
 *   another reader's reply, 100 ms after the other failures), it listens on, dropping what
 *   arrives, until the window has passed or, once bytes came, until the line has been quiet
 *   for 100 ms, never later than 1 s after the failure; then it sends.
 *
 * So a reply up to half a second late is dropped, never taken for the next command's; a reply
 * later than that can still meet the next command (which refuses it when it is too short for
 * it, or another reader's). A silent reader asked again right away costs 2.7 s a call over TCP
 * and 1.35 s over a serial port; asked again after 700 ms or more, its time-out alone. Closing
 * a suspect link waits for nothing. An exchange that succeeds, or gets the addressed reader's
 * whole reply with a non-zero status, leaves nothing for the next one to wait for.
 */

/* ------------------------------------------------------------------------ */
/** @defgroup tcp TCP link
 * @ingroup links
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
 *         QUENNET_ERR_SOCKET_LAYER when the system's socket layer does not start (never on
 *         Linux, which has none to start; nothing is created);
 *         QUENNET_ERR_CONNECT when @p ipText is not an IPv4 address (no connection is attempted
 *         and @p sockOut holds the unconnected socket), a socket option cannot be set, the reader
 *         refused the connection, or it did not answer within 2 seconds;
 *         QUENNET_ERR_BLOCKING_MODE when the socket's blocking mode cannot be switched;
 *         QUENNET_ERR_ARGUMENT when @p sockOut or @p ipText is NULL (nothing is created).
 *
 * The socket has send and receive time-outs of 2000 ms. On Windows every socket handed out
 * holds one Winsock reference (WSAStartup 1.1), which Socket_CloseSocket gives back: a
 * program's own Winsock use is never cut short by the library's.
 */
QUENNET_API int QUENNET_CALL Socket_ConnectSocket(QuennetHandle* sockOut, const char* ipText, int port);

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
 *         QUENNET_ERR_RECEIVE when no byte arrived within 2000 ms, receiving failed, the
 *         reader closed the connection, or the reply that came whole carries another address
 *         than frame byte 1 when that is not 255 (@ref reader_address; @p reply holds it as
 *         it came);
 *         QUENNET_ERR_REPLY when the first reply byte is not 0x0B, its length byte is below 2
 *         (no room for a status and a checksum), the rest of the reply did not arrive in time,
 *         or the reply's status is not 0;
 *         such a failure returns at once (at the time-out, when it timed out) and leaves the
 *         link suspect: the next exchange first waits out what is left of the window
 *         (@ref late_replies);
 *         QUENNET_ERR_ARGUMENT when @p frame or @p reply is NULL or @p frameLen is below 5.
 */
QUENNET_API int QUENNET_CALL Socket_SendAndRecv(QuennetHandle sock, unsigned char* frame, unsigned char* reply,
                                   int frameLen);

/**
 * Close a TCP link.
 *
 * @param sock  The socket to close.
 * @return QUENNET_OK after closing (the outcome of the close itself is not reported);
 *         QUENNET_ERR_NO_HANDLE when @p sock is 0.
 */
QUENNET_API int QUENNET_CALL Socket_CloseSocket(QuennetHandle sock);

/** @} */
/* ------------------------------------------------------------------------ */
/** @defgroup serial Serial link
 * @ingroup links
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
 *         QUENNET_ERR_SET_TIMEOUTS when the device refuses its time-outs (never on Linux, where
 *         the time-outs are the library's own);
 *         QUENNET_ERR_ARGUMENT when @p hComOut or @p portName is NULL (nothing is opened).
 */
QUENNET_API int QUENNET_CALL Serial_OpenSeries(QuennetHandle* hComOut, const char* portName, int baud);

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
 *         time-out (650 ms), or reading failed, or the reply that came whole carries another
 *         address than frame byte 1 when that is not 255 (@ref reader_address; @p reply holds
 *         it as it came);
 *         QUENNET_ERR_REPLY when the header came short, did not start with 0x0B or announced
 *         fewer than 2 bytes (no room for a status and a checksum), fewer bytes followed than
 *         announced, or the reply's status is not 0;
 *         such a failure returns at once (at the time-out, when it timed out) and leaves the
 *         link suspect: the next exchange first waits out what is left of the window
 *         (@ref late_replies);
 *         QUENNET_ERR_ARGUMENT when @p frame or @p reply is NULL or @p frameLen is below 5.
 */
QUENNET_API int QUENNET_CALL Serial_SendAndRecv(QuennetHandle hCom, unsigned char* frame, unsigned char* reply,
                                   int frameLen);

/**
 * Close a serial port, giving up its exclusive use.
 *
 * @param hCom  The handle to close.
 * @return QUENNET_SERIAL_CLOSED (1) when the handle was closed; 0 when closing it failed;
 *         QUENNET_ERR_NO_HANDLE when @p hCom is 0. Note that here 1, not 0, means success.
 */
QUENNET_API int QUENNET_CALL Serial_CloseSeries(QuennetHandle hCom);

/** @} */
/* ------------------------------------------------------------------------ */
/** @defgroup commands Commands
 *
 * Every command takes the two link handles first, @p hCom (a serial handle) and @p sock (a TCP
 * socket), exactly one of them non-zero, and the reader's address @p readerAddr last. An int
 * argument that travels as one byte sends its low byte only; a reply byte handed back through
 * an int pointer is widened without sign. Each runs one exchange (the Parameter_ runs one per
 * byte): compose the frame, exchange it on the link, check the reply's checksum, decode.
 *
 * Results common to every command:
 * - QUENNET_OK: the reader answered with status 0 and the reply's checksum is right; the
 *   out-parameters hold the reply's data.
 * - QUENNET_ERR_SEND, QUENNET_ERR_RECEIVE, QUENNET_ERR_REPLY: the exchange failed (see
 *   Socket_SendAndRecv and Serial_SendAndRecv); QUENNET_ERR_REPLY includes a reader that refused
 *   the command with a non-zero status. QUENNET_ERR_RECEIVE includes a reply from another
 *   reader than @p readerAddr when that is not 255 (@ref reader_address).
 * - QUENNET_ERR_CHECKSUM: the reply's checksum is wrong.
 * - QUENNET_ERR_LINK_CHOICE: both handles or neither; nothing was sent.
 * - QUENNET_ERR_ARGUMENT: a required pointer is NULL or a count is out of its range; nothing
 *   was sent.
 * Out-parameters are written only when the result is QUENNET_OK (the Parameter_ runs: byte by
 * byte, see there); after any failure they keep their earlier contents.
 *
 * A get command's reply must carry at least the data bytes the command decodes; a shorter one
 * (a status-only reply to a get, or the late reply of another command) gives QUENNET_ERR_REPLY
 * and nothing is written. A reply longer than needed is accepted and its extra bytes ignored,
 * and set commands read no data at all. The variable-length replies (frequency points, tag
 * records) need their count byte and are cut to what the reply carries.
 *
 * After a time-out, a malformed reply, another reader's reply, a wrong checksum or a reply too
 * short for its command, the call returns at once and leaves the link suspect: the next
 * command on it, when it comes within the window, first waits the rest of it, dropping what the
 * reader still sends, so that a late reply is not taken for its reply (@ref late_replies). A
 * reply later than that can still meet the next command.
 * @{ */

/** @defgroup management Reader management
 * @ingroup commands
 * @{ */

/**
 * Reads the reader's firmware version into @p major and @p minor (reply bytes 4 and 5).
 * @command_links
 * @param major  Receives the major version.
 * @param minor  Receives the minor version.
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Config_GetLocatorVersion(QuennetHandle hCom, QuennetHandle sock, unsigned char* major,
                                         unsigned char* minor, int readerAddr);
/**
 * Makes the reader reset.
 * @command_links
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Config_ResetReader(QuennetHandle hCom, QuennetHandle sock, int readerAddr);
/**
 * Sends a serial baud-rate code to the reader unchanged. The port itself is not touched:
 * reopen it at the new rate when the reader has switched.
 * @command_links
 * @param baudCode  The reader's code for the new rate (its low byte is sent).
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Config_SetReaderBaud(QuennetHandle hCom, QuennetHandle sock, int baudCode, int readerAddr);
/**
 * Asks the reader's error state (command 0x3E); the result says only whether it answered with
 * status 0.
 * @command_links
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL ErrorQuery(QuennetHandle hCom, QuennetHandle sock, int readerAddr);

/** @} */
/** @defgroup network Network settings
 * @ingroup commands
 * The network settings block: the IP address, the subnet mask and the gateway (4 bytes each)
 * and the 16-bit value (2 bytes, most significant first).
 * @{ */

/** Size of the IP address, the subnet mask and the gateway in the network settings block. */
#define QUENNET_IPV4_SIZE 4
/** Size of the 16-bit value in the network settings block. */
#define QUENNET_VALUE16_SIZE 2

/**
 * Writes the reader's network settings: @p ip, @p mask and @p gateway (4 bytes each, the first
 * number of the dotted form first) and @p value16 (2 bytes, most significant first).
 * @command_links
 * @param ip       The IP address, 4 bytes.
 * @param mask     The subnet mask, 4 bytes.
 * @param gateway  The gateway, 4 bytes.
 * @param value16  The 16-bit value, 2 bytes.
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Config_SetIntrnetAccess(QuennetHandle hCom, QuennetHandle sock, const unsigned char* ip,
                                        const unsigned char* mask, const unsigned char* gateway,
                                        const unsigned char* value16, int readerAddr);
/**
 * Reads the reader's network settings into the four buffers (4, 4, 4 and 2 bytes), laid out as
 * Config_SetIntrnetAccess takes them.
 * @command_links
 * @param ip       Receives the IP address, 4 bytes.
 * @param mask     Receives the subnet mask, 4 bytes.
 * @param gateway  Receives the gateway, 4 bytes.
 * @param value16  Receives the 16-bit value, 2 bytes.
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Config_GetIntrnetAccess(QuennetHandle hCom, QuennetHandle sock, unsigned char* ip,
                                        unsigned char* mask, unsigned char* gateway, unsigned char* value16,
                                        int readerAddr);

/** @} */
/** @defgroup parameter Parameter memory
 * @ingroup commands
 * Where the reader keeps the settings the field tool reads and writes: the MAC address and the
 * destination (the address and port the reader sends to), byte by byte, at the addresses below.
 * @{ */

/** Parameter memory address of the reader's MAC address, first byte first. */
#define QUENNET_PARAM_MAC 176
/** Size of the MAC address in parameter memory. */
#define QUENNET_PARAM_MAC_SIZE 6
/** Parameter memory address of the destination: the 4 bytes of its IP address, first number
 *  of the dotted form first, then its port, least significant byte first. */
#define QUENNET_PARAM_DESTINATION 182
/** Size of the destination in parameter memory: 4 address bytes and 2 port bytes. */
#define QUENNET_PARAM_DESTINATION_SIZE 6
/** Parameter memory address of the sensitivity byte (Activty_SetSensitivity). */
#define QUENNET_PARAM_SENSITIVITY 111

/**
 * Writes @p count bytes of @p data to the reader's parameter memory from address @p paramAddr
 * on, one exchange per byte; the address wraps from 255 to 0. Only the low byte of @p count is
 * used (1 to 255). The first failure ends the run: the bytes before it stay written.
 * @command_links
 * @param paramAddr  The first address (its low byte is used).
 * @param count      How many bytes to write.
 * @param data       The bytes, @p count of them.
 * @command_reader
 * @return as every command; QUENNET_ERR_ARGUMENT when the count's low byte is 0 or @p data is
 *         NULL.
 */
QUENNET_API int QUENNET_CALL Parameter_SetReader(QuennetHandle hCom, QuennetHandle sock, int paramAddr, int count,
                                    const unsigned char* data, int readerAddr);
/**
 * Reads @p count bytes of the reader's parameter memory from address @p paramAddr on into
 * @p data, one exchange per byte; the address wraps from 255 to 0. Each byte of @p data is
 * written as soon as its own reply passed; the first failure ends the run, and the bytes of
 * @p data from the failing one on keep their earlier contents.
 * @command_links
 * @param paramAddr  The first address (its low byte is used).
 * @param count      How many bytes to read.
 * @param data       Receives the bytes, room for @p count of them.
 * @command_reader
 * @return as every command; QUENNET_ERR_ARGUMENT when @p count is 0 or less or @p data is NULL.
 */
QUENNET_API int QUENNET_CALL Parameter_GetReader(QuennetHandle hCom, QuennetHandle sock, int paramAddr, int count,
                                    unsigned char* data, int readerAddr);

/** @} */
/** @defgroup rf RF settings
 * @ingroup commands
 * @{ */

/** Largest point count Config_SetFreqPoint sends. */
#define QUENNET_MAX_SET_FREQ_POINTS 144

/**
 * Writes the four RF power bytes @p power.
 * @command_links
 * @param power  The four power bytes.
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Config_SetRfPower(QuennetHandle hCom, QuennetHandle sock, const unsigned char* power,
                                  int readerAddr);
/**
 * Reads the four RF power bytes into @p power.
 * @command_links
 * @param power  Receives the four power bytes.
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Config_GetRfPower(QuennetHandle hCom, QuennetHandle sock, unsigned char* power, int readerAddr);
/**
 * Writes the list of frequency points: the low byte of each entry of @p points. A @p pointCount
 * of 1 to 144 sends that many points; 0 sends the one-point form, count byte 0 and @p points[0].
 * @command_links
 * @param pointCount  How many points, 0 to QUENNET_MAX_SET_FREQ_POINTS.
 * @param points      The points, @p pointCount of them (one when @p pointCount is 0).
 * @command_reader
 * @return as every command; QUENNET_ERR_ARGUMENT when @p pointCount is below 0 or above
 *         QUENNET_MAX_SET_FREQ_POINTS, or @p points is NULL.
 */
QUENNET_API int QUENNET_CALL Config_SetFreqPoint(QuennetHandle hCom, QuennetHandle sock, int pointCount, const int* points,
                                    int readerAddr);
/**
 * Reads the list of frequency points. @p pointCount receives the reply's count byte (0 to 255)
 * and @p points one entry per point. Count 0 is the one-point form: @p points[0] receives its
 * point. When the reply carries fewer points than its count byte says, only the points it
 * carries are stored and @p pointCount says how many. @p points needs room for 255 entries
 * unless the caller knows the reader reports fewer.
 * @command_links
 * @param pointCount  Receives the number of points.
 * @param points      Receives the points.
 * @command_reader
 * @return as every command; QUENNET_ERR_ARGUMENT when @p pointCount or @p points is NULL.
 */
QUENNET_API int QUENNET_CALL Config_GetFreqPoint(QuennetHandle hCom, QuennetHandle sock, int* pointCount, int* points,
                                    int readerAddr);
/**
 * Writes the antenna byte.
 * @command_links
 * @param antenna  The antenna byte (its low byte is sent).
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Config_SetAntenna(QuennetHandle hCom, QuennetHandle sock, int antenna, int readerAddr);
/**
 * Reads the antenna byte into @p antenna and the reply's second data byte into @p antennaExtra.
 * @command_links
 * @param antenna       Receives the antenna byte.
 * @param antennaExtra  Receives the reply's second data byte.
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Config_GetAntenna(QuennetHandle hCom, QuennetHandle sock, int* antenna, int* antennaExtra,
                                  int readerAddr);
/**
 * Writes the single/fast tag mode byte.
 * @command_links
 * @param tagMode  The mode byte (its low byte is sent).
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Config_SetSingleFastTagMode(QuennetHandle hCom, QuennetHandle sock, int tagMode, int readerAddr);
/**
 * Reads the single/fast tag mode byte.
 * @command_links
 * @param tagMode  Receives the mode byte.
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Config_GetSingleFastTagMode(QuennetHandle hCom, QuennetHandle sock, unsigned char* tagMode,
                                            int readerAddr);
/**
 * Writes the test mode byte.
 * @command_links
 * @param testMode  The test mode byte (its low byte is sent).
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Config_SetTestMode(QuennetHandle hCom, QuennetHandle sock, int testMode, int readerAddr);
/**
 * Writes the sensitivity: parameter memory address QUENNET_PARAM_SENSITIVITY (111).
 * @command_links
 * @param sensitivity  The sensitivity byte (its low byte is sent).
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Activty_SetSensitivity(QuennetHandle hCom, QuennetHandle sock, int sensitivity, int readerAddr);
/**
 * Reads the sensitivity: parameter memory address QUENNET_PARAM_SENSITIVITY (111).
 * @command_links
 * @param sensitivity  Receives the sensitivity byte.
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Activty_GetSensitivity(QuennetHandle hCom, QuennetHandle sock, int* sensitivity, int readerAddr);

/** @} */
/** @defgroup ports_clock Ports and clock
 * @ingroup commands
 * @{ */

/** The reader's clock value: seven bytes whose meaning is the reader's, carried in this order. */
typedef struct ReaderTime {
  unsigned char first;   /**< The clock's first byte. */
  unsigned char second;  /**< The clock's second byte. */
  unsigned char third;   /**< The clock's third byte. */
  unsigned char fourth;  /**< The clock's fourth byte. */
  unsigned char fifth;   /**< The clock's fifth byte. */
  unsigned char sixth;   /**< The clock's sixth byte. */
  unsigned char seventh; /**< The clock's seventh byte. */
#ifdef __cplusplus
  /** Leaves the bytes uninitialised, as a C declaration does. */
  ReaderTime() = default;
  /** Copies all seven fields. */
  ReaderTime(const ReaderTime&) = default;
  /** The seven bytes in their order.
   *  @param b1,b2,b3,b4,b5,b6,b7  The bytes first to seventh. */
  constexpr ReaderTime(unsigned char b1, unsigned char b2, unsigned char b3, unsigned char b4, unsigned char b5,
                       unsigned char b6, unsigned char b7)
      : first(b1), second(b2), third(b3), fourth(b4), fifth(b5), sixth(b6), seventh(b7) {}
  /** Copies all seven fields (exported by the library).
   *  @param other  The value to copy.
   *  @return This record. */
  QUENNET_API ReaderTime& operator=(const ReaderTime& other);
#endif
} ReaderTime;

/** @} */
/** @addtogroup links
 * @{ */

/** A serial handle and a socket side by side, as the commands take them. */
typedef struct hComSocket {
  QuennetHandle hCom; /**< The serial handle, 0 for none. */
  QuennetHandle sock; /**< The socket, 0 for none. */
#ifdef __cplusplus
  /** Leaves the handles uninitialised, as a C declaration does. */
  hComSocket() = default;
  /** Copies both handles. */
  hComSocket(const hComSocket&) = default;
  /** The two handles.
   *  @param serial  The serial handle, 0 for none.
   *  @param socket  The socket, 0 for none. */
  constexpr hComSocket(QuennetHandle serial, QuennetHandle socket) : hCom(serial), sock(socket) {}
  /** Copies both handles (exported by the library).
   *  @param other  The value to copy.
   *  @return This record. */
  QUENNET_API hComSocket& operator=(const hComSocket& other);
#endif
} hComSocket;

/** @} */
/** @addtogroup ports_clock
 * @{ */

/**
 * Writes @p ioValue to output port @p ioPort.
 * @command_links
 * @param ioPort   The output port's number (its low byte is sent).
 * @param ioValue  The value (its low byte is sent).
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Config_SetOutPort(QuennetHandle hCom, QuennetHandle sock, int ioPort, int ioValue, int readerAddr);
/**
 * Reads input port @p ioPort into @p ioValue.
 * @command_links
 * @param ioPort   The input port's number (its low byte is sent).
 * @param ioValue  Receives the port's value.
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Config_GetInPort(QuennetHandle hCom, QuennetHandle sock, int ioPort, unsigned char* ioValue,
                                 int readerAddr);
/**
 * Sets the reader's clock to @p time.
 * @command_links
 * @param time  The clock value.
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Config_SetReaderTime(QuennetHandle hCom, QuennetHandle sock, ReaderTime time, int readerAddr);
/**
 * Reads the reader's clock into @p time.
 * @command_links
 * @param time  Receives the clock value.
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Config_GetReaderTime(QuennetHandle hCom, QuennetHandle sock, ReaderTime* time, int readerAddr);

/** @} */
/** @defgroup tags Tags
 * @ingroup commands
 * @{ */

/** Bytes of one tag record of Activty_GetTagData. */
#define QUENNET_TAG_RECORD_SIZE 11
/** Largest @p dataLen of Activty_TagWrite. */
#define QUENNET_MAX_TAG_WRITE 53

/**
 * Starts tag identification.
 * @command_links
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Activty_TagDiscern(QuennetHandle hCom, QuennetHandle sock, int readerAddr);
/**
 * Switches the RF field off.
 * @command_links
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Activty_CloseRF(QuennetHandle hCom, QuennetHandle sock, int readerAddr);
/**
 * Sends the control code @p controlCode with the four @p accessBytes; the reply's five result
 * bytes go to @p resultHead.
 * @command_links
 * @param accessBytes  The four access bytes.
 * @param controlCode  The control code (its low byte is sent).
 * @param resultHead   Receives the reply's five result bytes.
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Activty_TagControl(QuennetHandle hCom, QuennetHandle sock, const unsigned char* accessBytes,
                                   int controlCode, unsigned char* resultHead, int readerAddr);
/**
 * Reads @p dataLen bytes of tag memory at @p tagAddr. @p resultHead (5 + @p dataLen bytes)
 * receives the reply's five result bytes, then the data.
 * @command_links
 * @param accessBytes  The four access bytes.
 * @param tagAddr      The tag memory address (its low byte is sent).
 * @param dataLen      How many bytes to read, 0 to 255.
 * @param resultHead   Receives the five result bytes and the data.
 * @command_reader
 * @return as every command; QUENNET_ERR_ARGUMENT when @p dataLen is outside 0 to 255;
 *         QUENNET_ERR_REPLY when the reply carries fewer than 5 + @p dataLen data bytes (a
 *         reply has room for 253, so @p dataLen above 248 can never be answered whole).
 */
QUENNET_API int QUENNET_CALL Activty_TagRead(QuennetHandle hCom, QuennetHandle sock, const unsigned char* accessBytes,
                                int tagAddr, int dataLen, unsigned char* resultHead, int readerAddr);
/**
 * Writes @p dataLen bytes of @p tagData to tag memory at @p tagAddr; @p resultHead (5 bytes)
 * receives the reply's five result bytes. @p tagData may be NULL when @p dataLen is 0.
 * @command_links
 * @param accessBytes  The four access bytes.
 * @param tagAddr      The tag memory address (its low byte is sent).
 * @param dataLen      How many bytes to write, 0 to QUENNET_MAX_TAG_WRITE.
 * @param tagData      The bytes, @p dataLen of them.
 * @param resultHead   Receives the reply's five result bytes.
 * @command_reader
 * @return as every command; QUENNET_ERR_ARGUMENT when @p dataLen is outside 0 to
 *         QUENNET_MAX_TAG_WRITE.
 */
QUENNET_API int QUENNET_CALL Activty_TagWrite(QuennetHandle hCom, QuennetHandle sock, const unsigned char* accessBytes,
                                 int tagAddr, int dataLen, const unsigned char* tagData,
                                 unsigned char* resultHead, int readerAddr);
/**
 * Fetches the tag records: @p recordCount receives their number and @p records the records of
 * QUENNET_TAG_RECORD_SIZE bytes back to back. When the reply's count byte says more records
 * than the reply carries, only the records it carries are stored and @p recordCount says how
 * many. With a count of 0, @p records is not touched. @p records needs room for 255 records
 * unless the caller knows the reader reports fewer (one reply carries at most 22).
 * @command_links
 * @param records      Receives the records.
 * @param recordCount  Receives the number of records.
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Activty_GetTagData(QuennetHandle hCom, QuennetHandle sock, unsigned char* records,
                                   int* recordCount, int readerAddr);
/**
 * Reads the reader's status byte.
 * @command_links
 * @param readerStatus  Receives the status byte.
 * @command_reader
 * @command_results
 */
QUENNET_API int QUENNET_CALL Activty_GetReaderStatus(QuennetHandle hCom, QuennetHandle sock, unsigned char* readerStatus,
                                        int readerAddr);

/** @} */
/** @} */

#ifdef __cplusplus
}
#endif

#endif /* QUENNET_QUENNET_H */
