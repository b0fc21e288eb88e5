// os.h for the fuzz build: the links run over the scripted wire of fake_wire.h. Opening a
// device or a connection always fails here; the targets hand the library kFakeHandle instead.
#include "fake_wire.h"

#include "os/os.h"
#include "recovery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quennet::fuzz {
namespace {

struct Wire {
  WireScript script;
  std::size_t next = 0;
  WireRecord record;
};

Wire g_wire;

void note_handle(os::Handle handle) {
  if (handle != kFakeHandle) g_wire.record.foreign_handle = true;
}

// Hands out the next stream bytes, at most `size` and at most one chunk.
std::size_t hand_out(std::uint8_t* data, std::size_t size) {
  std::size_t n = std::min(size, g_wire.script.stream.size() - g_wire.next);
  if (g_wire.script.chunk != 0) n = std::min(n, g_wire.script.chunk);
  std::copy_n(g_wire.script.stream.data() + g_wire.next, n, data);
  g_wire.next += n;
  g_wire.record.handed_out = g_wire.next;
  return n;
}

bool stream_used_up() { return g_wire.next == g_wire.script.stream.size(); }

// Counts a write and says whether it is the one that fails.
bool next_write_fails() {
  ++g_wire.record.writes;
  g_wire.record.exchange_start = g_wire.next;
  return g_wire.record.writes == g_wire.script.failing_write;
}

}  // namespace

void start_wire(const WireScript& script) {
  g_wire = Wire{};
  g_wire.script = script;
  // Each run starts on a link that no earlier run left suspect, as a freshly opened one does.
  recovery::forget(kFakeHandle);
}

const WireRecord& wire_record() { return g_wire.record; }

}  // namespace quennet::fuzz

namespace quennet::os {

using fuzz::g_wire;
using fuzz::WireScript;

void pause(milliseconds) {}

bool socket_layer_start() { return true; }
void socket_layer_release() {}

Handle tcp_socket() { return kNoDescriptor; }
bool tcp_set_io_timeouts(Handle, milliseconds) { return false; }
bool tcp_set_nonblocking(Handle, bool) { return false; }
bool tcp_parse_ipv4(const char*, std::uint32_t*) { return false; }
ConnectStart tcp_start_connect(Handle, std::uint32_t, std::uint16_t) { return ConnectStart::Failed; }
bool tcp_wait_connected(Handle, milliseconds) { return false; }

long tcp_send(Handle sock, const std::uint8_t*, std::size_t size) {
  fuzz::note_handle(sock);
  if (fuzz::next_write_fails()) return g_wire.script.short_write ? 0 : -1;
  return static_cast<long>(size);
}

void tcp_pause_discarding_input(Handle sock, milliseconds) { fuzz::note_handle(sock); }

Receive tcp_receive_some(Handle sock, std::uint8_t* data, std::size_t size, Clock::time_point,
                         std::size_t* received) {
  fuzz::note_handle(sock);
  *received = 0;
  if (fuzz::stream_used_up()) {
    switch (g_wire.script.end) {
      case WireScript::End::TimedOut:
        return Receive::TimedOut;
      case WireScript::End::HungUp:
        return Receive::Closed;
      case WireScript::End::Failed:
        return Receive::Failed;
    }
  }
  *received = fuzz::hand_out(data, size);
  return Receive::Data;
}

void tcp_close(Handle sock) { fuzz::note_handle(sock); }

SerialOpen serial_open(const char*, Handle*) { return SerialOpen::Missing; }
void serial_set_queues(Handle, std::size_t, std::size_t) {}
SerialSetup serial_configure(Handle, int) { return SerialSetup::ReadFailed; }
bool serial_set_timeouts(Handle, const SerialTimeouts&) { return false; }

void serial_discard_input(Handle handle) { fuzz::note_handle(handle); }

// The script's bytes come only from reads: nothing waits in a queue.
std::size_t serial_input_waiting(Handle handle) {
  fuzz::note_handle(handle);
  return 0;
}

Transfer serial_write(Handle handle, const std::uint8_t*, std::size_t size, milliseconds) {
  fuzz::note_handle(handle);
  if (!fuzz::next_write_fails()) return Transfer{size, false};
  if (g_wire.script.short_write) return Transfer{size / 2, false};
  return Transfer{0, true};
}

Transfer serial_read(Handle handle, std::uint8_t* data, std::size_t size, milliseconds, milliseconds) {
  fuzz::note_handle(handle);
  Transfer done;
  done.count = fuzz::hand_out(data, size);
  done.failed = done.count < size && fuzz::stream_used_up() && g_wire.script.end != WireScript::End::TimedOut;
  return done;
}

bool serial_close(Handle handle) {
  fuzz::note_handle(handle);
  return true;
}

bool resolve_port_name(const char* name, char* path, std::size_t path_size) {
  const int written = std::snprintf(path, path_size, "%s", name);
  return written >= 0 && static_cast<std::size_t>(written) < path_size;
}

}  // namespace quennet::os
