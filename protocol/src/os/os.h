// The operating system as the links and the tool see it: a pause, the socket layer, a TCP
// socket, a serial device, port names and the list of serial ports.
//
// Only the files in this folder call the operating system. Each platform has its own set,
// chosen by the build: posix_*.cpp, or win32_*.cpp on Windows. tcp_link.cpp and serial_link.cpp
// call the steps below in a fixed order and turn their outcomes into result codes; a backend
// does each step exactly as its comment says and decides nothing else. Where a step has no
// counterpart on a platform, its comment says what the backend does instead (often nothing).
//
// Handles handed out are never 0: 0 means "no link" to every caller.
#pragma once

#include <quennet/quennet.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quennet::os {

using Handle = QuennetHandle;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What a failed socket creation gives (Win32: INVALID_SOCKET; POSIX: -1).
inline constexpr Handle kNoDescriptor = -1;

// Sleeps the calling thread (Win32: Sleep).
void pause(milliseconds duration);

// What a read or write with a time-out achieved.
struct Transfer {
  std::size_t count = 0;  // bytes moved before it ended
  bool failed = false;    // the call itself failed, or the peer hung up
};

// ---- The socket layer ---------------------------------------------------------------------
// Counted per process: every successful start is matched by one release. tcp_link.cpp starts
// it when a connection is opened and releases it when the connection fails or is closed.

// Win32: WSAStartup asking for version 1.1 (0x0101). If that fails, return false. If the version
// granted is not 1.1 (low byte 1, high byte 1), call WSACleanup and return false. Otherwise true.
// POSIX: nothing to start; true. A false gives QUENNET_ERR_SOCKET_LAYER (-1).
bool socket_layer_start();
// Win32: WSACleanup, its result not looked at. POSIX: nothing.
void socket_layer_release();

// ---- TCP, in the order a connection is opened -----------------------------------------------

// A new IPv4 stream socket (Win32: socket(AF_INET, SOCK_STREAM, 0)), or kNoDescriptor.
Handle tcp_socket();
// Send and then receive time-out (SO_SNDTIMEO, then SO_RCVTIMEO; Win32 takes a DWORD of
// milliseconds, POSIX a timeval). False as soon as one of them cannot be set.
bool tcp_set_io_timeouts(Handle sock, milliseconds timeout);
// Dotted-decimal IPv4 text to an address in network byte order, without resolving any name
// (inet_pton with AF_INET on both platforms: four decimal numbers of 0 to 255 and nothing
// else, so 255.255.255.255 is an address). False when the text is not an address.
bool tcp_parse_ipv4(const char* text, std::uint32_t* address_be);
// Switches blocking mode (Win32: ioctlsocket with FIONBIO and 1 or 0; POSIX: O_NONBLOCK).
bool tcp_set_nonblocking(Handle sock, bool nonblocking);

enum class ConnectStart { Connected, InProgress, Failed };
// Starts the connection on a non-blocking socket (connect with a 16-byte sockaddr_in, the port
// through htons). Win32: 0 is Connected, WSAEWOULDBLOCK InProgress, any other error Failed.
ConnectStart tcp_start_connect(Handle sock, std::uint32_t address_be, std::uint16_t port);
// Waits for a connection in progress, at most `timeout`; true only when it completed. Win32:
// select with no read set and the socket alone in the write set and the exception set; true
// when the socket is in the write set. POSIX: poll for POLLOUT, then SO_ERROR must be 0, because
// a refused connection polls as writable too.
bool tcp_wait_connected(Handle sock, milliseconds timeout);

// ---- TCP, one exchange ----------------------------------------------------------------------

// The pause before a send, which is also the look for late bytes of an earlier reply: waits
// `duration` (never less), and whatever arrives before it ends, or had arrived before it
// began, is read and dropped, so that it is not read as this exchange's reply. Win32: Sleep,
// then ioctlsocket FIONREAD and recv what it reports, until it reports nothing. POSIX: ppoll
// for input with the time left, which in the common case is one call that ends with nothing
// arrived; whatever has arrived is received (MSG_DONTWAIT) and dropped, and the wait goes on
// for the time left; once the connection has ended or failed, a plain sleep for the time left
// (the send that follows reports the failure).
void tcp_pause_discarding_input(Handle sock, milliseconds duration);
// One send of the whole buffer, flags 0 (POSIX adds MSG_NOSIGNAL: a send on a closed connection
// must fail, not raise SIGPIPE). Returns the system's result; 0 or less is a failure.
long tcp_send(Handle sock, const std::uint8_t* data, std::size_t size);

enum class Receive { Data, TimedOut, Closed, Failed };
// Receives at most `size` bytes once some have arrived, waiting until `deadline` for the first
// of them (Win32: select on the read set with the time left, then one recv; POSIX: poll, then
// one recv). Data with *received > 0; Closed when the peer shut the connection (recv gave 0).
// tcp_link.cpp passes room for a whole reply, so a reply that has arrived whole is taken by
// one call.
Receive tcp_receive_some(Handle sock, std::uint8_t* data, std::size_t size, Clock::time_point deadline,
                         std::size_t* received);
// Win32: closesocket; POSIX: close. The result is not looked at.
void tcp_close(Handle sock);

// ---- Serial, in the order a port is opened --------------------------------------------------

enum class SerialOpen { Opened, Missing, Busy };
// Opens the device for exclusive, synchronous use and stores its handle into *handle (never 0).
// Win32: CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
// INVALID_HANDLE_VALUE is Busy when GetLastError() is ERROR_ACCESS_DENIED, else Missing.
// POSIX: open(O_RDWR | O_NOCTTY | O_NONBLOCK), flock(LOCK_EX | LOCK_NB) and TIOCEXCL. On Missing
// and Busy nothing stays open and *handle is not written. Either gives QUENNET_ERR_OPEN (-3).
SerialOpen serial_open(const char* path, Handle* handle);

// The driver's queue sizes (Win32: SetupComm; the result is not looked at). POSIX: nothing;
// the kernel sizes its own buffers.
void serial_set_queues(Handle handle, std::size_t input_bytes, std::size_t output_bytes);

enum class SerialSetup { Done, ReadFailed, WriteFailed };
// Reads the line settings, sets the rate to `baud`, 8 data bits, no parity and one stop bit,
// turns off everything that alters or withholds bytes (XON/XOFF included), leaves hardware
// flow control as it was, and writes them back.
// Win32: GetCommState (false: ReadFailed, giving -4), BaudRate, ByteSize 8, Parity NOPARITY,
// StopBits ONESTOPBIT, binary and transparent (fBinary on; fParity, fOutX, fInX, fErrorChar,
// fNull and fAbortOnError off), SetCommState (false: WriteFailed, giving -5). POSIX: tcgetattr, raw mode
// (no echo, no line editing, no translation, no XON/XOFF), CS8, CLOCAL, CREAD, any integer rate.
SerialSetup serial_configure(Handle handle, int baud);

// The time-outs of every later read and write, as the fields of Win32's COMMTIMEOUTS: a read of
// N bytes ends at read_per_byte x N + read_constant at the latest, and earlier when more than
// read_interval passes between two bytes once the first has arrived; a write of N bytes ends at
// write_per_byte x N + write_constant. A read or write that ends by time-out succeeds with fewer
// bytes.
struct SerialTimeouts {
  milliseconds read_interval;   // ReadIntervalTimeout
  milliseconds read_per_byte;   // ReadTotalTimeoutMultiplier
  milliseconds read_constant;   // ReadTotalTimeoutConstant
  milliseconds write_per_byte;  // WriteTotalTimeoutMultiplier
  milliseconds write_constant;  // WriteTotalTimeoutConstant

  constexpr milliseconds read_total(std::size_t bytes) const {
    return read_per_byte * static_cast<milliseconds::rep>(bytes) + read_constant;
  }
  constexpr milliseconds write_total(std::size_t bytes) const {
    return write_per_byte * static_cast<milliseconds::rep>(bytes) + write_constant;
  }
};

// Win32: SetCommTimeouts with the five fields; false gives QUENNET_ERR_SET_TIMEOUTS (-6).
// POSIX: nothing to set, true; the reads and writes below keep the same rules with deadlines.
bool serial_set_timeouts(Handle handle, const SerialTimeouts& timeouts);

// ---- Serial, one exchange -------------------------------------------------------------------
// The `total` and `interval` that serial_link.cpp passes are always those of the time-outs
// given to serial_set_timeouts at opening. A backend whose driver applies them itself (Win32)
// ignores them; one that has no such driver setting (POSIX) waits with them.

// Discards the receive queue (Win32: PurgeComm with PURGE_RXCLEAR; POSIX: tcflush TCIFLUSH).
void serial_discard_input(Handle handle);
// The number of bytes waiting in the receive queue, without taking them (Win32: ClearCommError's
// cbInQue; POSIX: ioctl FIONREAD). 0 when it cannot be asked.
std::size_t serial_input_waiting(Handle handle);
// Writes `size` bytes with one call (Win32: one WriteFile); failed when the call failed, count
// the bytes written before it ended (fewer than `size` after the time-out).
Transfer serial_write(Handle handle, const std::uint8_t* data, std::size_t size, milliseconds total);
// Reads up to `size` bytes with one call (Win32: one ReadFile); failed when the call failed
// (POSIX: also when the other end hung up), count the bytes read before it ended.
Transfer serial_read(Handle handle, std::uint8_t* data, std::size_t size, milliseconds total,
                     milliseconds interval);
// Gives up exclusive use and closes (Win32: CloseHandle); false when closing failed.
bool serial_close(Handle handle);

// ---- Port names ---------------------------------------------------------------------------

// Room for any device path resolve_port_name writes.
inline constexpr std::size_t kPortPathSize = 4096;

// The device path for a port name: "COMn" (also "\\.\COMn", any case) through the platform's
// port mapping, anything else as given. False when a COM number maps to no device, or the path
// does not fit in `path_size` bytes. Win32: "COMn" becomes "\\.\COMn" (the only form that
// reaches COM10 and above); POSIX: the mapping of posix_port_names.cpp.
bool resolve_port_name(const char* name, char* path, std::size_t path_size);

// ---- The list of serial ports (the tool's port list) ----------------------------------------

struct PortFound {
  std::uint32_t number;  // n of "COMn"
  std::string device;    // what the entry leads to, for showing
};

// Appends the number of every serial port found, in the order found; nothing sorts the list or
// removes duplicates. Never fails: when nothing is found, nothing is appended. The numbers are
// those that resolve_port_name maps to the same devices.
// Win32: GetVersionExA; on the NT family QueryDosDeviceA(NULL) into 65535 characters and every
// name longer than 3 characters that starts with "COM" (any case) gives the number its rest
// begins with (strtol; 0 without one); a failing QueryDosDeviceA lists nothing. Otherwise
// (or when the version cannot be read) open "\\.\COM1" to "\\.\COM255" as serial_open does,
// close each that opens, and list it, and also those refused with ERROR_ACCESS_DENIED (5) or
// ERROR_GEN_FAILURE (31).
// POSIX: the user's ports folder, then the kernel's devices (posix_port_list.cpp).
void list_serial_ports(std::vector<PortFound>& list);

}  // namespace quennet::os
