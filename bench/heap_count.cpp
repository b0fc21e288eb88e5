#include "heap_count.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace quennet::bench::heap {
namespace {

thread_local bool t_counting = false;
thread_local long t_allocations = 0;

}  // namespace

void begin() {
  t_allocations = 0;
  t_counting = true;
}

long end() {
  t_counting = false;
  return t_allocations;
}

bool counting_works() {
  begin();
  // Through volatile pointers, so that neither pair can be optimised away.
  void* volatile from_malloc = std::malloc(8);
  std::free(from_malloc);
  void* volatile from_new = ::operator new(8);
  ::operator delete(from_new);
  return end() == 2;
}

#ifdef QUENNET_BENCH_COUNT_HEAP

bool counting_available() { return true; }

namespace {
void note_allocation() {
  if (t_counting) ++t_allocations;
}
}  // namespace

}  // namespace quennet::bench::heap

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size) {
  quennet::bench::heap::note_allocation();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  quennet::bench::heap::note_allocation();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  quennet::bench::heap::note_allocation();
  return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  quennet::bench::heap::note_allocation();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  quennet::bench::heap::note_allocation();
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
}

#else

bool counting_available() { return false; }

}  // namespace quennet::bench::heap

#endif
