/*
 * Maps each undirected edge to its midpoint id in a flat, power-of-two array that is probed
 * linearly. Lookups and insertions pack the two ends into one key and walk from its hashed slot; a
 * midpoint of kAbsent marks a free slot and ends the walk.
 */
#include "EdgeMidpointTable.h"

#include <algorithm>

namespace {

// The result is a power of two, which the slot mask needs: 100 expected edges ask for at least 200
// slots and get 256.
std::size_t capacityFor(std::size_t expectedEdges) {
  std::size_t capacity = 16;
  // Kept at most half full, so that probe sequences stay short.
  while (capacity < 2 * expectedEdges) capacity *= 2;
  return capacity;
}

}  // namespace

EdgeMidpointTable::EdgeMidpointTable(std::size_t expectedEdges)
    : slots_(capacityFor(expectedEdges), Slot{0, kAbsent}), mask_(slots_.size() - 1) {}

// Ordering the ends makes both directions one key: (7, 3) and (3, 7) both give 3 * 2^32 + 7.
std::uint64_t EdgeMidpointTable::keyOf(int a, int b) {
  const auto low = static_cast<std::uint32_t>(std::min(a, b));
  const auto high = static_cast<std::uint32_t>(std::max(a, b));
  return (static_cast<std::uint64_t>(low) << 32) | high;
}

std::size_t EdgeMidpointTable::slotOf(std::uint64_t key) const {
  // Fibonacci hashing: the high bits of the product depend on every bit of the key.
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
}

int EdgeMidpointTable::find(int a, int b) const {
  const std::uint64_t key = keyOf(a, b);
  for (std::size_t slot = slotOf(key);; slot = (slot + 1) & mask_) {
    const Slot& entry = slots_[slot];
    // Tested before the key, because a free slot holds key 0, which is also the key of the pair
    // (0, 0). The loop ends because at least half the slots stay free.
    if (entry.midpoint == kAbsent) return kAbsent;
    if (entry.key == key) return entry.midpoint;
  }
}

// Compares no keys, so the key must not be in the table yet.
std::size_t EdgeMidpointTable::freeSlotFor(std::uint64_t key) const {
  std::size_t slot = slotOf(key);
  while (slots_[slot].midpoint != kAbsent) slot = (slot + 1) & mask_;
  return slot;
}

void EdgeMidpointTable::insert(int a, int b, int midpoint) {
  // Growing comes before the slot is chosen, since it changes the mask. With 16 slots the eighth
  // edge still fits and the ninth doubles the table to 32.
  if (2 * (used_ + 1) > slots_.size()) grow();
  const std::uint64_t key = keyOf(a, b);
  slots_[freeSlotFor(key)] = Slot{key, midpoint};
  ++used_;
}

void EdgeMidpointTable::grow() {
  std::vector<Slot> old(2 * slots_.size(), Slot{0, kAbsent});
  old.swap(slots_);
  mask_ = slots_.size() - 1;
  // Every entry is placed afresh, since its slot depends on the mask; used_ stays as it is because
  // no entry is added.
  for (const Slot& entry : old) {
    if (entry.midpoint == kAbsent) continue;
    slots_[freeSlotFor(entry.key)] = entry;
  }
}
