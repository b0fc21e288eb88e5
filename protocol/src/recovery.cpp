// The table of suspect links (recovery.h).
//
// A slot belongs to a handle from the compare-and-swap that claims it (0 to the handle) to the
// one that gives it back (the handle to 0); its contents are written and read only by the
// calls on that handle's link. A handle's slots are the kProbe after its place in the table.
#include "recovery.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quennet::recovery {
namespace {

constexpr std::size_t kSlots = 1024;
constexpr std::size_t kProbe = 16;

struct Slot {
  std::atomic<QuennetHandle> handle{0};
  Suspect suspect{};
};

std::array<Slot, kSlots> g_slots;
// How many slots are claimed: while none is, an exchange looks no further.
std::atomic<int> g_claimed{0};

// Handles are small numbers on POSIX and multiples of 4 on Windows: mixed, so that either
// spreads over the table.
std::size_t place_of(QuennetHandle handle) {
  const std::uint64_t mixed = static_cast<std::uint64_t>(handle) * 0x9E3779B97F4A7C15ULL;
  return static_cast<std::size_t>(mixed >> 54) % kSlots;
}

template <typename Visit>
Slot* find_slot(QuennetHandle handle, Visit matches) {
  const std::size_t place = place_of(handle);
  for (std::size_t step = 0; step < kProbe; ++step) {
    Slot& slot = g_slots[(place + step) % kSlots];
    if (matches(slot)) return &slot;
  }
  return nullptr;
}

Slot* slot_of(QuennetHandle handle) {
  return find_slot(handle, [&](const Slot& slot) { return slot.handle.load(std::memory_order_acquire) == handle; });
}

Slot* claim_slot(QuennetHandle handle) {
  return find_slot(handle, [&](Slot& slot) {
    QuennetHandle free = 0;
    if (!slot.handle.compare_exchange_strong(free, handle, std::memory_order_acq_rel)) return false;
    g_claimed.fetch_add(1, std::memory_order_relaxed);
    return true;
  });
}

}  // namespace

bool remember(QuennetHandle handle, milliseconds window) {
  if (handle == 0) return false;
  Slot* slot = slot_of(handle);
  if (slot == nullptr) slot = claim_slot(handle);
  if (slot == nullptr) return false;
  slot->suspect = {Clock::now(), std::max(window, kQuietWindow)};
  return true;
}

std::optional<Suspect> take(QuennetHandle handle) {
  if (g_claimed.load(std::memory_order_relaxed) == 0) return std::nullopt;
  Slot* slot = slot_of(handle);
  if (slot == nullptr) return std::nullopt;
  const Suspect suspect = slot->suspect;
  slot->handle.store(0, std::memory_order_release);
  g_claimed.fetch_sub(1, std::memory_order_relaxed);
  return suspect;
}

}  // namespace quennet::recovery
