// The TCP link.
//
// A reply is gathered whole (header, then the length it announces) within one receive
// time-out. A reply from another reader than the one addressed is no answer (frame::answers).
// After a time-out, a malformed reply or another reader's, the exchange returns at once and
// leaves the socket suspect; the next exchange on it listens until the line is quiet
// (recovery.h), and whatever is still left on the socket is dropped before it sends, so that a
// late reply is not taken for the answer to the next command.
//
// The common exchange is four system calls: the pause (which is also the look for late
// bytes), the send, and one wait and one receive that takes the whole reply. Each receive
// takes whatever has arrived, so bytes that came after the reply in the same receive are
// dropped with it, as the next exchange would have dropped them.
#include "tcp_link.h"

#include "os/os.h"
#include "recovery.h"

#include <algorithm>
#include <array>

namespace quennet::tcp {

using std::chrono::milliseconds;

namespace {

// Receives until `want` bytes are in, `want` growing to the size the length byte announces;
// `have` may end past `want` (bytes after the reply) or short of it (a failure). `whole` tells
// a reply that arrived whole (with whatever status) from a time-out or a malformed one.
int gather_reply(QuennetHandle sock, std::span<std::uint8_t, frame::kMaxFrameSize> arrived, std::size_t& have,
                 std::size_t& want, bool& whole) {
  const auto deadline = os::Clock::now() + kSendReceiveTimeout;
  while (have < want) {
    std::size_t got = 0;
    switch (os::tcp_receive_some(sock, &arrived[have], arrived.size() - have, deadline, &got)) {
      case os::Receive::Data:
        break;
      case os::Receive::TimedOut:
        return have == 0 ? QUENNET_ERR_RECEIVE : QUENNET_ERR_REPLY;
      case os::Receive::Closed:
      case os::Receive::Failed:
        return QUENNET_ERR_RECEIVE;
    }
    have += got;
    if (arrived[frame::kHeaderAt] != frame::kReplyHeader) return QUENNET_ERR_REPLY;
    if (have >= frame::kReplyHeadSize) {
      if (arrived[frame::kLengthAt] < frame::kMinReplyLength) return QUENNET_ERR_REPLY;
      want = frame::reply_size(arrived[frame::kLengthAt]);
    }
  }
  whole = true;
  return arrived[frame::kStatusAt] == 0 ? QUENNET_OK : QUENNET_ERR_REPLY;
}

// Gathers into a buffer of its own, room for the longest reply, and hands the caller the
// reply's bytes only: the caller's bytes past the reply keep their contents. `asked` is the
// address the command went to.
int receive_reply(QuennetHandle sock, std::uint8_t asked, frame::ReplyBuffer reply) {
  std::array<std::uint8_t, frame::kMaxFrameSize> arrived;
  std::size_t have = 0;
  std::size_t want = frame::kReplyHeadSize;
  bool whole = false;
  const int result = gather_reply(sock, arrived, have, want, whole);
  std::copy_n(arrived.begin(), std::min(have, want), reply.begin());
  if (whole && !frame::answers(asked, arrived[frame::kAddressAt])) {
    // Another reader's reply: nothing of the addressed one's has come, which may still be on
    // its way, as after a time-out in which nothing arrived.
    suspect(sock, recovery::kLateReplyWindow);
    return QUENNET_ERR_RECEIVE;
  }
  if (!whole) suspect(sock, have == 0 ? recovery::kLateReplyWindow : recovery::kQuietWindow);
  return result;
}

// Drops what arrives until the line has been quiet up to `quiet_until`, or for kQuietWindow
// once bytes came, and never past `give_up`.
void drain(QuennetHandle sock, os::Clock::time_point quiet_until, os::Clock::time_point give_up) {
  std::array<std::uint8_t, frame::kReplyBufferSize> sink;
  while (os::Clock::now() < give_up) {
    std::size_t got = 0;
    // Anything but more bytes ends it: quiet for the window, or a connection that is gone.
    if (os::tcp_receive_some(sock, sink.data(), sink.size(), std::min(quiet_until, give_up), &got) != os::Receive::Data)
      return;
    quiet_until = os::Clock::now() + recovery::kQuietWindow;
  }
}

// On a suspect socket: within the failure's window, waits out its rest; past it, goes on only
// while bytes are still arriving. What is left, the pause before sending drops.
void settle(QuennetHandle sock) {
  const std::optional<recovery::Suspect> suspect = recovery::take(sock);
  if (suspect && os::Clock::now() < suspect->give_up()) drain(sock, suspect->quiet_until(), suspect->give_up());
}

}  // namespace

void suspect(QuennetHandle sock, milliseconds window) {
  if (recovery::remember(sock, window)) return;
  const auto now = os::Clock::now();
  drain(sock, now + std::max(window, recovery::kQuietWindow), now + recovery::kLimit);
}

int exchange(QuennetHandle sock, std::span<std::uint8_t> frame, frame::ReplyBuffer reply) {
  frame::fill_checksum(frame);
  settle(sock);
  os::tcp_pause_discarding_input(sock, kPauseBeforeSend);
  if (os::tcp_send(sock, frame.data(), frame.size()) <= 0) return QUENNET_ERR_SEND;
  if (frame[frame::kCodeAt] == frame::kNoReplyCode) return QUENNET_OK;
  return receive_reply(sock, frame[frame::kAddressAt], reply);
}

// One socket layer reference per socket handed to the caller: closing the socket gives it back,
// after a failed connection too (the caller closes the socket it was handed either way).
// Given back here as well, the caller's close would give back a reference this link never
// took, and once the count reaches 0 every socket of the process, the caller's own included,
// stops working. Only when no socket is handed out is it given back here.
int connect(QuennetHandle* sock_out, const char* ip_text, int port) {
  if (!os::socket_layer_start()) return QUENNET_ERR_SOCKET_LAYER;
  const QuennetHandle sock = os::tcp_socket();
  if (sock == os::kNoDescriptor) {
    os::socket_layer_release();
    return QUENNET_ERR_CONNECT;
  }
  // The number may be one a link closed without this library's close left suspect.
  recovery::forget(sock);
  *sock_out = sock;
  if (!os::tcp_set_io_timeouts(sock, kSendReceiveTimeout)) return QUENNET_ERR_CONNECT;
  std::uint32_t address = 0;
  if (!os::tcp_parse_ipv4(ip_text, &address)) return QUENNET_ERR_CONNECT;
  if (!os::tcp_set_nonblocking(sock, true)) return QUENNET_ERR_BLOCKING_MODE;
  const os::ConnectStart start = os::tcp_start_connect(sock, address, static_cast<std::uint16_t>(port));
  if (!os::tcp_set_nonblocking(sock, false)) return QUENNET_ERR_BLOCKING_MODE;
  const bool connected = start == os::ConnectStart::Connected ||
                         (start == os::ConnectStart::InProgress && os::tcp_wait_connected(sock, kConnectWait));
  return connected ? QUENNET_OK : QUENNET_ERR_CONNECT;
}

void close(QuennetHandle sock) {
  recovery::forget(sock);
  os::tcp_close(sock);
  os::socket_layer_release();
}

}  // namespace quennet::tcp
