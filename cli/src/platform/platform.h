// What the command line needs of the operating system beyond the library: the process's
// start (and on Windows its own Winsock reference), whether standard output is a terminal,
// enough descriptors for a fleet, local stream pairs and pseudo-terminals for the trace relay,
// the relay's pump, and what stands at a serial device's path when it would not open. The only
// unit that calls the operating system directly: platform_posix.cpp on Linux,
// platform_win32.cpp on Windows.
#pragma once

#include <quennet/reader.hpp>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quennet::cli::platform {

// Called once at start. Linux: a write to a closed pipe fails instead of ending the process.
// Windows: starts Winsock for the program's own sockets (the relay's), released at exit; the
// library's sockets take references of their own.
void prepare_process();

bool stdout_is_terminal();

// The width of the terminal on standard output in columns; 0 when it is not a terminal or
// does not say.
int terminal_columns();

// While it lives, calls `on_resize` from a thread of its own each time the terminal is
// resized (Linux: SIGWINCH, taken by that thread alone: the threads started meanwhile inherit
// a mask that blocks it). Windows has no such signal: nothing is called, and the width is
// read again at each redraw.
class ResizeWatch {
 public:
  explicit ResizeWatch(std::function<void()> on_resize);
  ~ResizeWatch();
  ResizeWatch(const ResizeWatch&) = delete;
  ResizeWatch& operator=(const ResizeWatch&) = delete;

 private:
  struct State;
  State* state_;
};

// Lifts the limit of open descriptors as far as the system allows: a fleet holds one or two
// per reader in flight. Windows has no such limit on sockets and ports: nothing to do.
void raise_descriptor_limit();

// A connected pair of local stream sockets. The library takes `library_end` as a TCP socket;
// the relay keeps `relay_end`. Linux: a socketpair. Windows: a TCP connection on 127.0.0.1
// whose ends are checked to be each other's; `library_end` holds a Winsock reference of its
// own, as a connected TCP link's socket does, which closing the link gives back.
struct StreamPair {
  QuennetHandle library_end = 0;
  QuennetHandle relay_end = 0;
};
bool make_stream_pair(StreamPair& pair);

// Whether make_pty can give the trace relay a pseudo-terminal (Linux). Where it cannot
// (Windows has none), a traced serial link hands the library a stream pair, as a TCP link
// does: the frames are the same, but the library then waits for each reply with its TCP
// link's time-out (2000 ms) instead of the serial port's, and the pump's far end is the port.
bool has_pty();

// A pseudo-terminal in raw mode. The library opens `path` as a serial port; the relay keeps
// `relay_end`. `spare_end` is the terminal side this process holds until the library has
// opened its own; close it with close_spare().
struct PtyPair {
  std::string path;
  QuennetHandle relay_end = 0;
  QuennetHandle spare_end = 0;
};
bool make_pty(PtyPair& pty);
void close_spare(PtyPair& pty);
// Closes a relay end that never reached pump().
void close_relay_end(QuennetHandle end);

// Moves bytes between the library's side of a relay (`near`) and the reader's link (`far`)
// until the library's side closes; then closes `near`.
//   on_near(bytes): bytes the library sent; returns bytes to hand back to the library at once
//                   (the dry run's replies). With a `far` link they also go on to it.
//   on_far(bytes):  bytes the reader sent, before they go on to the library.
// When the reader's link closes or fails, `near` is closed at once (Windows, serial `far`:
// shut for sending), so the library sees the link end as it would have without the relay.
// `far` not open: there is no reader link (a dry run); else it says whether it is serial.
struct PumpHandlers {
  std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)> on_near;
  std::function<void(std::span<const std::uint8_t>)> on_far;
  std::function<void()> on_far_closed;
};
void pump(QuennetHandle near, const quennet::link& far, const PumpHandlers& handlers);

// What stands at a serial device's path, so that a failed open can be told in words: nothing,
// a link to nothing, something that is no character device, a device this user may not open
// for reading and writing, or a device that is there to open. Linux: lstat, stat and access.
// Windows cannot tell from a \\.\COMn path: always Unknown.
enum class DeviceState { Unknown, Missing, BrokenLink, NotDevice, NoPermission, Present };
DeviceState device_state(const std::string& path);

// The folder where the library first looks for a COMn name's link (comN), as it computes it;
// empty where there is none (no home, or Windows, whose COM names are the system's).
std::string user_ports_folder();

}  // namespace quennet::cli::platform
