// The operating system as the links see it: a pause, a socket, a serial device, port names.
// Only the files in this folder call the operating system; each platform has its own set
// (posix_*.cpp here), chosen by the build. Descriptors handed out are never 0, 1 or 2.
#pragma once

#include <quennet/quennet.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quennet::os {

using Handle = QuennetHandle;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

inline constexpr Handle kNoDescriptor = -1;

void pause(milliseconds duration);

// What a read or write with a time-out achieved.
struct Transfer {
  std::size_t count = 0;  // bytes moved before it ended
  bool failed = false;    // an error, or the peer hung up
};

// ---- TCP ----------------------------------------------------------------------------------

// A new IPv4 stream socket, or kNoDescriptor.
Handle tcp_socket();
bool tcp_set_io_timeouts(Handle sock, milliseconds timeout);
bool tcp_set_nonblocking(Handle sock, bool nonblocking);
// Parses dotted-decimal IPv4 text without resolving anything.
bool tcp_parse_ipv4(const char* text, std::uint32_t* address_be);

enum class ConnectStart { Connected, InProgress, Failed };
ConnectStart tcp_start_connect(Handle sock, std::uint32_t address_be, std::uint16_t port);
// Waits for a connection in progress; true only when it completed without error.
bool tcp_wait_connected(Handle sock, milliseconds timeout);

// One send of the whole buffer that never raises SIGPIPE; the system's result (<= 0 is failure).
long tcp_send(Handle sock, const std::uint8_t* data, std::size_t size);
// Drops whatever has arrived and not been read, without waiting.
void tcp_discard_input(Handle sock);

enum class Receive { Data, TimedOut, Closed, Failed };
// Receives at most `size` bytes, waiting until `deadline` for the first of them.
Receive tcp_receive_some(Handle sock, std::uint8_t* data, std::size_t size,
                         Clock::time_point deadline, std::size_t* received);
void tcp_close(Handle sock);

// ---- Serial -------------------------------------------------------------------------------

enum class SerialOpen { Opened, Missing, Busy };
// Opens the device for exclusive use. On Missing and Busy nothing stays open.
SerialOpen serial_open(const char* path, Handle* handle);

enum class SerialSetup { Done, ReadFailed, WriteFailed };
// Raw binary mode, 8N1, CLOCAL and CREAD at `baud`; flow control as it was.
SerialSetup serial_configure(Handle handle, int baud);

void serial_discard_input(Handle handle);
// Writes `size` bytes within `total`.
Transfer serial_write(Handle handle, const std::uint8_t* data, std::size_t size, milliseconds total);
// Reads up to `size` bytes; ends at `total`, or once `interval` passes after a byte without
// another one.
Transfer serial_read(Handle handle, std::uint8_t* data, std::size_t size, milliseconds total,
                     milliseconds interval);
// Gives up exclusive use and closes; false when closing failed.
bool serial_close(Handle handle);

// ---- Port names ---------------------------------------------------------------------------

// The device path for a port name: "COMn" (also "\\.\COMn", any case) through the port
// mapping, anything else as given. False when a COM number maps to no device, or the path
// does not fit in `path_size` bytes.
bool resolve_port_name(const char* name, char* path, std::size_t path_size);

// The folder of the user's port links (the first place the mapping looks). False when there
// is no home to put it in, or the path does not fit.
bool user_ports_folder(char* path, std::size_t path_size);

// The kernel's serial devices by number: COM `first_com` + k is `device_prefix` k, for k
// below kKernelFamilySize.
struct KernelPortFamily {
  int first_com;
  const char* device_prefix;
};
inline constexpr int kKernelFamilySize = 32;
std::span<const KernelPortFamily> kernel_port_families();

}  // namespace quennet::os
