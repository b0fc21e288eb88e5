// What a link does after an exchange that timed out, got a malformed reply or got another
// reader's reply.
//
// The reader may still be sending: the late reply, the rest of a cut one, a flood. Frames carry
// no sequence number, so whatever arrives before the next exchange sends is dropped. The failed
// call does not wait for that: it returns at once (at its time-out, when it timed out) and the
// link is remembered as suspect from that moment. The next exchange on it drops what has
// arrived, and when it starts within the window that the failure calls for, it first listens
// on, dropping what arrives, until the window has passed or, once bytes came, until the line
// has been quiet for kQuietWindow, never later than kLimit after the failure. Past the window,
// it goes on only while bytes are still arriving.
//
// The window is kQuietWindow, or kLateReplyWindow after a time-out in which nothing at all
// arrived or in which only another reader's reply arrived: long enough for a reply up to half a
// second late to land and be dropped. A reply later than that can still meet the next command
// (which refuses it when it is too short for it, or when it is another reader's). Closing a
// suspect link forgets it without waiting. Exchanges that succeed, or got the addressed
// reader's whole reply with a non-zero status, leave nothing to wait for.
//
// The memory of suspect links takes no lock and allocates nothing: a fixed table whose slots a
// handle claims with one compare-and-swap. Only the calls on a link touch its slot's contents,
// and those never overlap. A handle that finds no free slot near its place in the table cannot
// be remembered: remember() says so, and the link waits out the window at once instead.
#pragma once

#include <quennet/quennet.h>

#include <chrono>
#include <optional>

namespace quennet::recovery {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

inline constexpr milliseconds kQuietWindow{100};
inline constexpr milliseconds kLateReplyWindow{700};
inline constexpr milliseconds kLimit{1000};

// A link left suspect at `since`: its window ends at quiet_until(), and the next exchange
// listens no later than give_up().
struct Suspect {
  Clock::time_point since;
  milliseconds window;

  Clock::time_point quiet_until() const { return since + window; }
  Clock::time_point give_up() const { return since + kLimit; }
};

// Remembers `handle` as suspect from now on, for `window` (at least kQuietWindow). False when
// the table has no room for it.
[[nodiscard]] bool remember(QuennetHandle handle, milliseconds window);

// What was remembered of `handle`, forgetting it: nothing when it is not suspect.
std::optional<Suspect> take(QuennetHandle handle);

// Forgets `handle`: it was closed, or has just been opened.
inline void forget(QuennetHandle handle) { take(handle); }

}  // namespace quennet::recovery
