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

  // The midpoint id stored for the edge {a, b}, or kAbsent.
  int find(int a, int b) const;
  // Stores `midpoint` for the edge {a, b}, which must be absent; midpoint ids are never negative.
  void insert(int a, int b, int midpoint);

 private:
  struct Slot {
    std::uint64_t key;
    int midpoint;
  };

  static std::uint64_t keyOf(int a, int b);
  std::size_t slotOf(std::uint64_t key) const;
  std::size_t freeSlotFor(std::uint64_t key) const;
  void grow();

  std::vector<Slot> slots_;
  std::size_t mask_;
  std::size_t used_ = 0;
};
