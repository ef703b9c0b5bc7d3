#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "meshprobe/Mesh.h"

// Get_neighbors' adjacency, written once for both stores: the store hands over its element ids
// as one flat table, so that the search reads one short run of ids per element instead of an
// element and then its id vector, two cache misses apart.
namespace meshprobe::adjacency {

namespace detail {

// The node ids of record r: a uniform table's by one multiplication, a ragged one's from its
// offsets. The search asks for them once for every node of every record, so the choice is
// made once, outside its loops.
struct UniformRecords {
  const std::int32_t* ids;
  std::size_t width;
  Span<std::int32_t> operator()(std::size_t r) const { return {ids + r * width, width}; }
};
struct RaggedRecords {
  const IdTable& table;
  Span<std::int32_t> operator()(std::size_t r) const { return table[r]; }
};

// `RecordIndex` holds a record number: 32 bits wherever they suffice, which halves the memory of
// the index from each node to its records.
template <typename RecordIndex, typename Records, typename Sink>
void forEachNeighbourhood(std::size_t recordCount, const std::vector<std::int32_t>& allIds,
                          Records records, std::size_t entries, Sink& sink) {
  // start[k] .. start[k + 1] are the places of node k's records in recordsOf.
  std::vector<std::size_t> start(entries + 1, 0);
  for (const std::int32_t id : allIds) ++start[static_cast<std::size_t>(id) + 1];
  for (std::size_t k = 1; k <= entries; ++k) start[k] += start[k - 1];
  std::vector<RecordIndex> recordsOf(start[entries]);
  {
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (std::size_t r = 0; r < recordCount; ++r) {
      for (const std::int32_t id : records(r))
        recordsOf[fill[static_cast<std::size_t>(id)]++] = static_cast<RecordIndex>(r);
    }
  }

  // Each node's distinct neighbours are gathered with a mark per id (seenBy[b] == k once b is
  // taken for node k, node k itself marked first), then sorted.
  std::vector<std::size_t> seenBy(entries, entries);
  std::vector<std::int32_t> distinct;
  for (std::size_t k = 0; k < entries; ++k) {
    distinct.clear();
    seenBy[k] = k;
    for (std::size_t r = start[k]; r != start[k + 1]; ++r) {
      for (const std::int32_t b : records(recordsOf[r])) {
        const auto id = static_cast<std::size_t>(b);
        if (seenBy[id] == k) continue;
        seenBy[id] = k;
        distinct.push_back(b);
      }
    }
    std::sort(distinct.begin(), distinct.end());
    sink(k, distinct);
  }
}

template <typename RecordIndex, typename Sink>
void forEachNeighbourhood(const IdTable& table, std::size_t entries, Sink& sink) {
  if (table.uniform()) {
    const UniformRecords records{table.ids().data(), static_cast<std::size_t>(table.width())};
    forEachNeighbourhood<RecordIndex>(table.size(), table.ids(), records, entries, sink);
    return;
  }
  forEachNeighbourhood<RecordIndex>(table.size(), table.ids(), RaggedRecords{table}, entries, sink);
}

}  // namespace detail

// Calls sink(k, ids) for every node id k from 0 to entries - 1, in order, with the distinct ids
// other than k that share a record with k, ascending. Every id of `records` must lie in
// [0, entries).
template <typename Sink>
void forEachNeighbourhood(const IdTable& records, std::size_t entries, Sink sink) {
  if (records.size() <= std::numeric_limits<std::uint32_t>::max()) {
    detail::forEachNeighbourhood<std::uint32_t>(records, entries, sink);
    return;
  }
  detail::forEachNeighbourhood<std::size_t>(records, entries, sink);
}

}  // namespace meshprobe::adjacency
