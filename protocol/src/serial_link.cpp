// The serial link: the steps of opening, exchanging and closing over the OS layer, with the
// pause and time-outs of whoever runs it.
//
// A reader that stays silent is a receive failure, and a header cut short or not starting
// with 0x0B is a bad reply: neither may pass as an empty, valid reply. A whole reply from
// another reader than the one addressed is no answer either (frame::answers): it counts as
// nothing received. After any of these, the exchange returns at once and leaves the port
// suspect; the next exchange on it listens until the line is quiet (recovery.h).
#include "serial_link.h"

#include "recovery.h"

#include <algorithm>

namespace quennet::serial {

namespace {

using std::chrono::ceil;

// Drops what arrives on `handle` until the line has been quiet for `needed`, or for
// kQuietWindow once bytes came, for at most `limit`. Asks the queue rather than reading, so
// that it keeps to the window whatever read time-outs the driver holds for the port. Time is
// counted in the pauses it takes, so that a test's or fuzzer's OS layer whose pauses take no
// time ends it at once.
void drain(QuennetHandle handle, milliseconds needed, milliseconds limit) {
  milliseconds quiet{0};
  os::serial_discard_input(handle);
  for (milliseconds spent{0}; quiet < needed && spent < limit;) {
    const milliseconds step = std::min({recovery::kQuietWindow, needed - quiet, limit - spent});
    os::pause(step);
    spent += step;
    quiet += step;
    if (os::serial_input_waiting(handle) > 0) {
      os::serial_discard_input(handle);
      quiet = milliseconds{0};
      needed = recovery::kQuietWindow;
    }
  }
}

// On a suspect port: within the failure's window, waits out its rest; past it, goes on only
// while bytes are still arriving. What is left, the exchange discards before writing.
void settle(QuennetHandle handle) {
  const std::optional<recovery::Suspect> suspect = recovery::take(handle);
  if (!suspect) return;
  const auto now = os::Clock::now();
  if (now >= suspect->give_up()) return;
  milliseconds needed = std::max(milliseconds{0}, ceil<milliseconds>(suspect->quiet_until() - now));
  if (os::serial_input_waiting(handle) > 0) needed = std::max(needed, recovery::kQuietWindow);
  drain(handle, needed, ceil<milliseconds>(suspect->give_up() - now));
}

}  // namespace

void suspect(QuennetHandle handle, milliseconds window) {
  if (!recovery::remember(handle, window)) drain(handle, std::max(window, recovery::kQuietWindow), recovery::kLimit);
}

int exchange(QuennetHandle handle, std::span<std::uint8_t> frame, frame::ReplyBuffer reply,
             const Timing& timing) {
  settle(handle);
  os::pause(timing.pause);
  frame::fill_checksum(frame);
  os::serial_discard_input(handle);

  const os::SerialTimeouts& timeouts = timing.timeouts;
  const os::Transfer written =
      os::serial_write(handle, frame.data(), frame.size(), timeouts.write_total(frame.size()));
  if (written.failed) return QUENNET_ERR_RECEIVE;
  if (written.count < frame.size()) {
    os::serial_discard_input(handle);
    return QUENNET_ERR_SEND;
  }

  const os::Transfer head = os::serial_read(handle, reply.data(), frame::kReplyHeadSize,
                                            timeouts.read_total(frame::kReplyHeadSize), timeouts.read_interval);
  if (head.failed || head.count == 0) {
    suspect(handle, head.failed ? recovery::kQuietWindow : recovery::kLateReplyWindow);
    return QUENNET_ERR_RECEIVE;
  }
  if (head.count < frame::kReplyHeadSize || reply[frame::kHeaderAt] != frame::kReplyHeader ||
      reply[frame::kLengthAt] < frame::kMinReplyLength) {
    suspect(handle, recovery::kQuietWindow);
    return QUENNET_ERR_REPLY;
  }

  const std::size_t rest_size = reply[frame::kLengthAt];
  const os::Transfer rest = os::serial_read(handle, &reply[frame::kReplyHeadSize], rest_size,
                                            timeouts.read_total(rest_size), timeouts.read_interval);
  if (rest.failed || rest.count < rest_size) {
    suspect(handle, recovery::kQuietWindow);
    return rest.failed ? QUENNET_ERR_RECEIVE : QUENNET_ERR_REPLY;
  }
  if (!frame::answers(frame[frame::kAddressAt], reply[frame::kAddressAt])) {
    // Another reader's reply on a shared line: the addressed one's may still be on its way,
    // as after a time-out in which nothing arrived.
    suspect(handle, recovery::kLateReplyWindow);
    return QUENNET_ERR_RECEIVE;
  }
  return reply[frame::kStatusAt] == 0 ? QUENNET_OK : QUENNET_ERR_REPLY;
}

int open(QuennetHandle* handle, const char* port_name, int baud, const Timing& timing) {
  char path[os::kPortPathSize];
  QuennetHandle opened = QUENNET_INVALID_HANDLE;
  if (!os::resolve_port_name(port_name, path, sizeof path) ||
      os::serial_open(path, &opened) != os::SerialOpen::Opened) {
    *handle = QUENNET_INVALID_HANDLE;
    return QUENNET_ERR_OPEN;
  }
  // The number may be one a port closed without this library's close left suspect.
  recovery::forget(opened);
  *handle = opened;
  os::serial_set_queues(opened, kQueueBytes, kQueueBytes);
  switch (os::serial_configure(opened, baud)) {
    case os::SerialSetup::Done:
      break;
    case os::SerialSetup::ReadFailed:
      return QUENNET_ERR_GET_SETTINGS;
    case os::SerialSetup::WriteFailed:
      return QUENNET_ERR_SET_SETTINGS;
  }
  return os::serial_set_timeouts(opened, timing.timeouts) ? QUENNET_OK : QUENNET_ERR_SET_TIMEOUTS;
}

bool close(QuennetHandle handle) {
  recovery::forget(handle);
  return os::serial_close(handle);
}

}  // namespace quennet::serial
