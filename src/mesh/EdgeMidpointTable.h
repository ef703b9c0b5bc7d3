#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The midpoint id of every edge met so far, keyed by the unordered pair of its end-node ids.
// Open addressing with linear probing: one average-constant-time probe sequence per lookup, no
// allocation per edge, and no pointer chasing, which matters for meshes of millions of edges.
class EdgeMidpointTable {
 public:
  static constexpr int kAbsent = -1;

  explicit EdgeMidpointTable(std::size_t expectedEdges);

  // The midpoint id stored for the edge {a, b} if there is one; otherwise stores `midpoint`
  // (never negative) for it and returns kAbsent. One probe sequence for both.
  int findOrInsert(int a, int b, int midpoint);

 private:
  struct Slot {
    std::uint64_t key;
    int midpoint;
  };

  static std::uint64_t keyOf(int a, int b) {
    const auto low = static_cast<std::uint32_t>(a < b ? a : b);
    const auto high = static_cast<std::uint32_t>(a < b ? b : a);
    return (static_cast<std::uint64_t>(low) << 32) | high;
  }
  // Multiplicative hashing. The slot comes from bits 20 and up of the product, which depend on
  // the whole larger id and the low bits of the smaller one: the edges of one node differ in
  // those low bits, so they spread as well as with the top bits, and on box meshes Insertion
  // measured a few percent faster this way.
  std::size_t slotOf(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
  }
  std::size_t freeSlotFor(std::uint64_t key) const;
  void grow();

  std::vector<Slot> slots_;
  std::size_t mask_;
  std::size_t used_ = 0;
};
