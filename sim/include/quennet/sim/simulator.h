// The simulated reader on the wire: a TCP front end on 127.0.0.1 and a serial front end (a
// pseudo-terminal; on Windows a relay connection), both answering from one ReaderModel, with fault injection, a record of every frame
// received and an optional hex trace.
//
// Each TCP client gets a thread of its own; a client leaving ends only its own thread. At most
// kMaxTcpClients are served at once: a newcomer beyond them takes the place of the client idle
// longest (closed), or when none waits on its client, is closed as soon as it is accepted (the
// first time the cap is reached is said once on standard error). With an idle time set
// (set_idle_close), a TCP client that sends no whole frame for that long, or takes none of a
// reply's bytes, is closed too; time the reader spends on a delayed reply does not count. A client is read no faster than its replies leave: one that sends and
// never reads is held back by the kernel's buffers, not by the simulator's memory. The pty
// front end keeps its own descriptor on the slave open, so a client closing the slave never
// hangs the master up, and leaves the slave's line settings as the kernel made them: a client
// must put the line into raw mode itself.
//
// A frame with a wrong checksum is consumed whole, recorded (the record keeps the last
// kRecordedFrames), and answered with
// kStatusBadChecksum. A frame left incomplete for a second is dropped. Replies carry the
// address byte of the frame they answer, unless set_address gave the reader an address of its own.
//
// stop() (and the destructor) wakes every thread, joins it, closes every descriptor and
// removes the pty link. Every member is safe to call from any thread.
#pragma once

#include <quennet/sim/fault.h>
#include <quennet/sim/reader_model.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quennet::sim {

class ReaderCore;

inline constexpr std::size_t kMaxTcpClients = 128;
// No idle close unless asked for: a host may hold its connection open and quiet for as long as
// a reader would let it (a dialog whose user reads the screen, a test between its phases).
// Abandoned connections cannot lock newcomers out: they are the first to make room at the cap.
inline constexpr std::chrono::milliseconds kIdleClose{0};
inline constexpr std::size_t kRecordedFrames = 4096;

// Receives one trace line, without a line end: "rx 0A FF 02 22 D3" or "tx 0B FF 02 00 F4".
using TraceSink = std::function<void(std::string_view line)>;

class Simulator {
 public:
  Simulator();
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Listens on 127.0.0.1:`port` (0: the kernel picks) and returns the bound port.
  // Throws std::system_error when the socket cannot be set up, std::logic_error when TCP is
  // already running.
  std::uint16_t start_tcp(std::uint16_t port = 0);

#if defined(_WIN32)
  // The serial side, over a TCP connection to 127.0.0.1:`port` where a relay holds the serial
  // device and passes its bytes on both ways (Windows has no pseudo-terminal to hold one here).
  // Served like the pty front end: a close fault sends its bytes and then stays silent.
  // Throws std::system_error when the relay cannot be reached, std::logic_error when the
  // serial side is already running.
  void start_serial_relay(std::uint16_t port);
#else
  // Opens a pseudo-terminal and returns the slave's path. With a `link_path`, also makes a
  // symbolic link there to the slave (an existing symbolic link is replaced; anything else
  // there is an error). Throws std::system_error or std::logic_error like start_tcp.
  std::string start_pty(const std::string& link_path = {});
#endif

  // The reader's own address (0..254): it answers frames to it and to 255 (kBroadcastAddress),
  // with it in the reply's address byte; a frame to any other address is recorded and traced
  // but not run, and gets no reply, as on a line shared with other readers. Empty (the
  // default): every frame is answered, with the address it came with. Throws
  // std::invalid_argument for 255.
  void set_address(std::optional<std::uint8_t> address);

#if !defined(_WIN32)
  // The line speed of the pty front end: it answers only while the host has set its side of
  // the terminal to `baud` (the output speed, and the input speed the same or 0), as read when
  // each frame is complete. At any other speed the reader cannot make out the command: it is
  // recorded and traced but not run, no fault applies, and the host gets its bytes back
  // garbled, each byte b as 0x80 | b >> 1, bytes in which no frame can be found. Empty (the
  // default): any speed. The TCP front end is not affected. Throws std::invalid_argument for 0.
  void set_line_speed(std::optional<std::uint32_t> baud);
#endif

  // How long a TCP client may send no whole frame (or take no reply byte) before it is
  // closed; 0: never. Applies to clients from then on; the default is kIdleClose.
  void set_idle_close(std::chrono::milliseconds limit);

  // Ends both front ends. Idempotent; the simulator may be started again afterwards.
  void stop();

  ReaderModel& model();
  const ReaderModel& model() const;

  // `command` empty: every command. Setting a fault restarts its silent-after count.
  void set_fault(std::optional<std::uint8_t> command, Fault fault);
  void set_fault(const FaultRule& rule) { set_fault(rule.command, rule.fault); }
  void clear_faults();

  // true: trace lines go to standard error; false: no trace.
  void set_trace(bool enabled);
  // Trace lines go to `sink` (empty: no trace). The sink is called from the front ends'
  // threads, one call at a time.
  void set_trace_sink(TraceSink sink);

  // The length-complete frames received on either front end since the last clear, exact
  // bytes, in arrival order: the last kRecordedFrames of them, so a long run holds a bounded
  // record. A frame is recorded before its reply is sent.
  std::vector<std::vector<std::uint8_t>> received_frames() const;
  // True once at least `count` frames arrived since the last clear (older ones counted too,
  // beyond the record's bound); false when `timeout` passes first.
  bool wait_for_frames(std::size_t count, std::chrono::milliseconds timeout) const;
  void clear_received();

 private:
  struct Impl;
  // The reader behind the front ends of this platform's Impl.
  ReaderCore& core();
  const ReaderCore& core() const;

  std::unique_ptr<Impl> impl_;
};

}  // namespace quennet::sim
