#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace meshprobe {

// Entries grouped by a node id, for the faces and edges of a mesh: each entry goes to the bucket
// of its smallest node, so that the entries of one face (or edge) meet in one small bucket that
// is sorted where it lies. Two passes over the records, one to count and one to place, make it
// linear in the mesh with one array of entries and no allocation per record; the entries of
// neighbouring records land near each other, which keeps the placing in the cache far better
// than a hash table of the whole mesh does.
template <typename Entry>
class NodeBuckets {
 public:
  explicit NodeBuckets(std::size_t nodes) : offsets_(nodes + 2, 0) {}

  // First pass: one call per entry that put() will place.
  void count(std::uint32_t node) { ++offsets_[node + 2]; }

  // Between the passes.
  void allocate() {
    for (std::size_t i = 2; i < offsets_.size(); ++i) offsets_[i] += offsets_[i - 1];
    entries_.resize(offsets_.back());
  }

  // Second pass: the entries counted for `node`, in any order.
  void put(std::uint32_t node, const Entry& entry) { entries_[offsets_[node + 1]++] = entry; }

  // After the second pass: bucket k holds the entries of node k.
  std::size_t buckets() const { return offsets_.size() - 1; }
  Entry* begin(std::size_t node) { return entries_.data() + offsets_[node]; }
  Entry* end(std::size_t node) { return entries_.data() + offsets_[node + 1]; }

  // Sorts bucket `node` by the entries' operator<.
  void sort(std::size_t node) {
    Entry* const first = begin(node);
    Entry* const last = end(node);
    // Buckets mostly hold a few dozen entries, where insertion sort beats std::sort's set-up.
    if (last - first > 32) {
      std::sort(first, last);
      return;
    }
    for (Entry* i = first + (first != last); i < last; ++i) {
      const Entry value = *i;
      Entry* j = i;
      for (; j > first && value < *(j - 1); --j) *j = *(j - 1);
      *j = value;
    }
  }

 private:
  std::vector<std::size_t> offsets_;
  std::vector<Entry> entries_;
};

}  // namespace meshprobe
