// The TCP link: one command frame out, one reply frame gathered back.
#pragma once

#include "frame.h"

#include <chrono>

namespace quennet::tcp {

inline constexpr std::chrono::milliseconds kPauseBeforeSend{5};
inline constexpr std::chrono::milliseconds kConnectWait{2000};
inline constexpr std::chrono::milliseconds kSendReceiveTimeout{2000};

// Fills the frame's checksum, sends it and gathers the reply into `reply`; `frame` holds at
// least kMinFrameSize bytes. Returns QUENNET_OK, _ERR_SEND, _ERR_RECEIVE or _ERR_REPLY.
int exchange(QuennetHandle sock, std::span<std::uint8_t> frame, frame::ReplyBuffer reply);

}  // namespace quennet::tcp
