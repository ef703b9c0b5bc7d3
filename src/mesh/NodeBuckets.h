#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "meshprobe/Threads.h"
#include "parallel/Parallel.h"

namespace meshprobe {

// An allocator whose vectors leave their elements uninitialised on resize: a table that its
// threads fill entry by entry is not written twice, and each thread touches the pages it fills.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  explicit UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

  template <typename U>
  void construct(U* place) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* place, Arguments&&... arguments) {
    ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
  }
};

// Sorts the entries of one bucket, [first, last), by their operator<.
template <typename Entry>
void sortEntries(Entry* first, Entry* last) {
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

// Entries grouped by a node id, for the faces and edges of a mesh: each entry goes to the bucket
// of its smallest node, so that the entries of one face (or edge) meet in one small bucket that
// is sorted where it lies. Two passes over the records, one to count and one to place, make it
// linear in the mesh with one array of entries and no allocation per record; the entries of
// neighbouring records land near each other, which keeps the placing in the cache far better
// than a hash table of the whole mesh does.
//
// Both passes run in parallel over chunks of records. The entries of a bucket are placed in any
// order, and sorting the bucket puts them in one: `Entry`'s operator< must order any two entries
// that differ (an entry that names its record does), so that a sorted bucket is the same for
// every thread count. An entry is a key of any width (an edge's other end, a face's other two or
// three corners) with whatever it carries.
template <typename Entry>
class NodeBuckets {
 public:
  // Nodes 0 to nodes - 1. visit(begin, end, emit) calls emit(node, entry) for every entry of
  // records [begin, end), the same entries each time it is called; it is called twice for each
  // chunk of `grain` records, from several threads at once.
  template <typename Visit>
  NodeBuckets(std::size_t nodes, std::size_t records, std::size_t grain, const Visit& visit)
      : offsets_(nodes + 2) {
    const bool shared = parallel::chunkCount(records, grain) > 1 && threadCount() > 1;
    parallel::forEachChunk(records, grain, [&](std::size_t begin, std::size_t end, std::size_t) {
      visit(begin, end,
            [&](std::uint32_t node, const Entry&) { take(offsets_[node + 2], shared); });
    });
    for (std::size_t i = 2; i < offsets_.size(); ++i)
      offsets_[i].store(offset(i) + offset(i - 1), std::memory_order_relaxed);
    entries_.resize(offset(offsets_.size() - 1));
    // Bucket k's next free place is offsets_[k + 1]; once every entry is placed it is where
    // bucket k + 1 begins.
    parallel::forEachChunk(records, grain, [&](std::size_t begin, std::size_t end, std::size_t) {
      visit(begin, end, [&](std::uint32_t node, const Entry& entry) {
        entries_[take(offsets_[node + 1], shared)] = entry;
      });
    });
  }

  // Bucket k holds the entries of node k.
  std::size_t buckets() const { return offsets_.size() - 1; }
  std::size_t size() const { return entries_.size(); }
  Entry* begin(std::size_t node) { return entries_.data() + offset(node); }
  Entry* end(std::size_t node) { return entries_.data() + offset(node + 1); }
  const Entry* begin(std::size_t node) const { return entries_.data() + offset(node); }
  const Entry* end(std::size_t node) const { return entries_.data() + offset(node + 1); }

  // Sorts bucket `node` by the entries' operator<. Buckets may be sorted in parallel.
  void sort(std::size_t node) { sortEntries(begin(node), end(node)); }

 private:
  std::size_t offset(std::size_t k) const { return offsets_[k].load(std::memory_order_relaxed); }

  // The counter's value, incremented: atomically when several threads share the counters.
  static std::size_t take(std::atomic<std::size_t>& counter, bool shared) {
    if (shared) return counter.fetch_add(1, std::memory_order_relaxed);
    const std::size_t value = counter.load(std::memory_order_relaxed);
    counter.store(value + 1, std::memory_order_relaxed);
    return value;
  }

  std::vector<std::atomic<std::size_t>> offsets_;
  std::vector<Entry, UninitialisedAllocator<Entry>> entries_;
};

}  // namespace meshprobe
