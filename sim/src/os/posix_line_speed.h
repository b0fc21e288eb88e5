// The line speed a host has set on a terminal, read as whole baud: the simulator's pty answers
// only at the speed it was given.
#pragma once

#include <cstdint>

namespace quennet::sim {

// True when the terminal behind `fd` is set to `baud`: its output speed, and its input speed
// the same or 0 (the output speed's). A pty keeps one set of line settings for both sides, so
// the simulator reads on its own side what the host set on the other. False when they cannot
// be read.
bool line_speed_is(int fd, std::uint32_t baud);

}  // namespace quennet::sim
