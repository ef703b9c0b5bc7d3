#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace meshprobe {

// An open-addressing hash map from a sorted tuple of N node ids to one byte, for the faces
// (N = 3) and the corner sets (N = 4) of a mesh: 4N + 1 bytes a slot and no allocation per
// entry, so that the faces of 10^8 tetrahedra fit beside the mesh. Keys hold node ids of at
// least 1; a slot whose last id is 0 is free.
template <std::size_t N>
class CornerTable {
 public:
  using Key = std::array<std::uint32_t, N>;

  // Room for `expected` entries without growing.
  explicit CornerTable(std::size_t expected) { resize(capacityFor(expected)); }

  // The value of `key`, inserted with the value 0 when it is new.
  std::uint8_t& operator[](const Key& key) {
    if (size_ + 1 > maxLoad(keys_.size())) resize(2 * keys_.size());
    std::size_t slot = find(key);
    if (keys_[slot][N - 1] == 0) {
      keys_[slot] = key;
      ++size_;
    }
    return values_[slot];
  }

  // Asks the processor for the slot of `key`: a caller that knows its next keys ahead hides the
  // cache misses of a table much larger than the cache, which are most of the work.
  void prefetch(const Key& key) const {
    const std::size_t slot = slotOf(key);
    __builtin_prefetch(&keys_[slot]);
    __builtin_prefetch(&values_[slot]);
  }

  // The value of `key`, or nullptr when it is not in the table.
  std::uint8_t* lookup(const Key& key) {
    const std::size_t slot = find(key);
    return keys_[slot][N - 1] == 0 ? nullptr : &values_[slot];
  }

  // Calls visit(value) for every entry.
  template <typename Visit>
  void forEachValue(Visit visit) const {
    for (std::size_t slot = 0; slot < keys_.size(); ++slot) {
      if (keys_[slot][N - 1] != 0) visit(values_[slot]);
    }
  }

 private:
  // Linear probing stays short up to about this load.
  static std::size_t maxLoad(std::size_t capacity) { return capacity / 5 * 4; }

  static std::size_t capacityFor(std::size_t expected) {
    std::size_t capacity = 16;
    while (maxLoad(capacity) < expected) capacity *= 2;
    return capacity;
  }

  std::size_t slotOf(const Key& key) const {
    std::uint64_t hash = 0;
    for (const std::uint32_t id : key) hash = (hash ^ id) * 0x9E3779B97F4A7C15ull;
    // The product carries low bits upwards only; the finalizer of splitmix64 brings the high
    // bits down to the slot bits.
    hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 31;
    return static_cast<std::size_t>(hash) & (keys_.size() - 1);
  }

  std::size_t find(const Key& key) const {
    const std::size_t mask = keys_.size() - 1;
    std::size_t slot = slotOf(key);
    while (keys_[slot][N - 1] != 0 && !same(keys_[slot], key)) slot = (slot + 1) & mask;
    return slot;
  }

  static bool same(const Key& a, const Key& b) {
    bool equal = true;
    for (std::size_t i = 0; i < N; ++i) equal &= a[i] == b[i];
    return equal;
  }

  void resize(std::size_t capacity) {
    std::vector<Key> oldKeys(capacity, Key{});
    std::vector<std::uint8_t> oldValues(capacity, 0);
    oldKeys.swap(keys_);
    oldValues.swap(values_);
    for (std::size_t slot = 0; slot < oldKeys.size(); ++slot) {
      if (oldKeys[slot][N - 1] == 0) continue;
      const std::size_t target = find(oldKeys[slot]);
      keys_[target] = oldKeys[slot];
      values_[target] = oldValues[slot];
    }
  }

  std::vector<Key> keys_;
  std::vector<std::uint8_t> values_;
  std::size_t size_ = 0;
};

}  // namespace meshprobe
