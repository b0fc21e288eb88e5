// Heap allocations made by the calling thread, counted through this binary's malloc, calloc,
// realloc and aligned allocations, which the library's code (operator new included) reaches
// as well. Sanitizer builds bring allocators of their own and count nothing.
#pragma once

namespace quennet::bench::heap {

// False in a build that does not count.
bool counting_available();

// Counts the calling thread's allocations while `run` runs.
void begin();
long end();

// True when one malloc and one operator new are both seen: a count of 0 means something only
// when this holds.
bool counting_works();

template <typename Run>
long allocations_during(Run&& run) {
  begin();
  run();
  return end();
}

}  // namespace quennet::bench::heap
