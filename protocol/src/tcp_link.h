// The TCP link: one command frame out, one reply frame gathered back.
#pragma once

#include "frame.h"

#include <chrono>

namespace quennet::tcp {

inline constexpr std::chrono::milliseconds kPauseBeforeSend{5};
inline constexpr std::chrono::milliseconds kConnectWait{2000};
inline constexpr std::chrono::milliseconds kSendReceiveTimeout{2000};

// Fills the frame's checksum, sends it and gathers the reply into `reply`; `frame` holds at
// least kMinFrameSize bytes. Returns QUENNET_OK, _ERR_SEND, _ERR_RECEIVE (also for another
// reader's reply than the one the frame addresses) or _ERR_REPLY. On a suspect socket it first
// waits out what is left of the failure's window (recovery.h).
int exchange(QuennetHandle sock, std::span<std::uint8_t> frame, frame::ReplyBuffer reply);

// Leaves `sock` suspect from now on for `window` (recovery.h); when it cannot be remembered,
// drops what arrives for the window at once. The exchange does this itself after a time-out or
// a malformed reply; a command calls it when the reply, whole and well formed, was still not
// its own.
void suspect(QuennetHandle sock, std::chrono::milliseconds window);

// Opens a connection as Socket_ConnectSocket describes: the socket is stored into `*sock_out`
// as soon as it exists. Returns QUENNET_OK, _ERR_SOCKET_LAYER, _ERR_CONNECT or
// _ERR_BLOCKING_MODE.
int connect(QuennetHandle* sock_out, const char* ip_text, int port);

// Closes the socket and gives back the socket layer's reference that opening it took.
void close(QuennetHandle sock);

}  // namespace quennet::tcp
