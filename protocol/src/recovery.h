// What a link does after an exchange that timed out, got a malformed reply or got another
// reader's reply.
//
// The reader may still be sending: the late reply, the rest of a cut one, a flood. Frames carry
// no sequence number, so whatever arrives is dropped until the line has been quiet for
// kQuietWindow; after a time-out in which nothing at all arrived, or in which only another
// reader's reply arrived, the first quiet stretch must last kLateReplyWindow, long enough for
// a reply up to half a second late to land and be dropped. Never longer than kLimit in all;
// only then does the failed call return. A reply later than that can still meet the next
// command (which refuses it when it is too short for it, or when it is another reader's).
// Exchanges that succeed, or got the addressed reader's whole reply with a non-zero status, pay
// nothing for this.
#pragma once

#include <chrono>

namespace quennet::recovery {

using std::chrono::milliseconds;

inline constexpr milliseconds kQuietWindow{100};
inline constexpr milliseconds kLateReplyWindow{700};
inline constexpr milliseconds kLimit{1000};

}  // namespace quennet::recovery
