/*
 * Stores edges in a power-of-two slot array that is kept at most half full, so every probe meets a
 * free slot and ends.
 */
#include "mesh/EdgeMidpointTable.h"

#include <algorithm>

namespace {

std::size_t capacityFor(std::size_t expectedEdges) {
  std::size_t capacity = 16;
  // Kept at most half full, so that probe sequences stay short.
  while (capacity < 2 * expectedEdges) capacity *= 2;
  return capacity;
}

}  // namespace

EdgeMidpointTable::EdgeMidpointTable(std::size_t expectedEdges)
    : slots_(capacityFor(expectedEdges), Slot{0, kAbsent}), mask_(slots_.size() - 1) {}

std::size_t EdgeMidpointTable::freeSlotFor(std::uint64_t key) const {
  std::size_t slot = slotOf(key);
  while (slots_[slot].midpoint != kAbsent) slot = (slot + 1) & mask_;
  return slot;
}

int EdgeMidpointTable::findOrInsert(int a, int b, int midpoint) {
  // Done before the slot is computed, since growing moves entries: with 16 slots, 8 used gives 18
  // > 16 and doubles them.
  if (2 * (used_ + 1) > slots_.size()) grow();
  const std::uint64_t key = keyOf(a, b);
  std::size_t slot = slotOf(key);
  for (; slots_[slot].midpoint != kAbsent; slot = (slot + 1) & mask_) {
    if (slots_[slot].key == key) return slots_[slot].midpoint;
  }
  slots_[slot] = Slot{key, midpoint};
  ++used_;
  return kAbsent;
}

void EdgeMidpointTable::grow() {
  std::vector<Slot> old(2 * slots_.size(), Slot{0, kAbsent});
  old.swap(slots_);
  mask_ = slots_.size() - 1;
  for (const Slot& entry : old) {
    if (entry.midpoint == kAbsent) continue;
    // The wider mask changes slots, so each entry is probed again; keys are already distinct, so
    // none are compared.
    slots_[freeSlotFor(entry.key)] = entry;
  }
}
