#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "mesh/NodeBuckets.h"
#include "meshprobe/Mesh.h"
#include "meshprobe/Threads.h"
#include "parallel/Parallel.h"

// Get_neighbors' adjacency, written once for both stores: the store hands over its element ids
// as one flat table, so that the search reads one short run of ids per element instead of an
// element and then its id vector, two cache misses apart.
namespace meshprobe::adjacency {

namespace detail {

// The nodes whose neighbourhoods one task gathers, and the records that one task puts in the
// nodes' buckets: chunks of the same size whatever the thread count.
constexpr std::size_t kNodeGrain = 4096;
constexpr std::size_t kRecordGrain = 8192;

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

// One thread: a counting sort from each node to its records, then each node's distinct
// neighbours with a mark per id (seenBy[b] == k once b is taken for node k, node k itself marked
// first), sorted. `RecordIndex` holds a record number: 32 bits wherever they suffice, which
// halves the memory of the index from each node to its records.
template <typename RecordIndex, typename Records, typename Sink>
void neighbourhoodsInOneThread(std::size_t recordCount, const std::vector<std::int32_t>& allIds,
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

// The distinct neighbours of the nodes of one chunk, node after node. A mark per id of the whole
// mesh for every thread would cost bytes per node times threads; the marks here cover only the ids
// that the chunk's records span, which is short where the numbering keeps neighbours near (as
// every mesher's does), and the chunk falls back to sorting each node's ids where it does not.
template <typename RecordIndex, typename Records, typename Sink>
class ChunkNeighbourhoods {
 public:
  // `marks` is reused from chunk to chunk.
  ChunkNeighbourhoods(const NodeBuckets<RecordIndex>& buckets, Records records, Sink& sink,
                      std::vector<std::uint32_t>& marks)
      : buckets_(buckets), records_(records), sink_(sink), seenBy_(marks) {}

  void operator()(std::size_t begin, std::size_t end) {
    std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
    std::int32_t highest = std::numeric_limits<std::int32_t>::min();
    std::size_t ids = 0;
    for (const RecordIndex* r = buckets_.begin(begin); r != buckets_.end(end - 1); ++r) {
      for (const std::int32_t b : records_(*r)) {
        lowest = std::min(lowest, b);
        highest = std::max(highest, b);
        ++ids;
      }
    }
    if (ids == 0) {
      for (std::size_t k = begin; k < end; ++k) sink_(k, distinct_);
      return;
    }
    // Clearing the marks costs one write per id of the span: worth it while the span is at
    // most a few times the ids that are looked at.
    const auto span = static_cast<std::size_t>(static_cast<std::int64_t>(highest) - lowest) + 1;
    if (span > kSpanPerId * ids + kNodeGrain) {
      sortEach(begin, end);
      return;
    }
    markEach(begin, end, lowest, span);
  }

 private:
  static constexpr std::size_t kSpanPerId = 4;

  // seenBy_[b - lowest] == k - begin + 1 once b is taken for node k; 0 is no node's.
  void markEach(std::size_t begin, std::size_t end, std::int32_t lowest, std::size_t span) {
    seenBy_.assign(span, 0);
    for (std::size_t k = begin; k < end; ++k) {
      const auto mark = static_cast<std::uint32_t>(k - begin + 1);
      distinct_.clear();
      if (buckets_.begin(k) != buckets_.end(k))
        seenBy_[static_cast<std::size_t>(static_cast<std::int64_t>(k) - lowest)] = mark;
      for (const RecordIndex* r = buckets_.begin(k); r != buckets_.end(k); ++r) {
        for (const std::int32_t b : records_(*r)) {
          std::uint32_t& seen = seenBy_[static_cast<std::size_t>(b - lowest)];
          if (seen == mark) continue;
          seen = mark;
          distinct_.push_back(b);
        }
      }
      std::sort(distinct_.begin(), distinct_.end());
      sink_(k, distinct_);
    }
  }

  void sortEach(std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      distinct_.clear();
      for (const RecordIndex* r = buckets_.begin(k); r != buckets_.end(k); ++r) {
        for (const std::int32_t b : records_(*r)) {
          if (static_cast<std::size_t>(b) != k) distinct_.push_back(b);
        }
      }
      std::sort(distinct_.begin(), distinct_.end());
      distinct_.erase(std::unique(distinct_.begin(), distinct_.end()), distinct_.end());
      sink_(k, distinct_);
    }
  }

  const NodeBuckets<RecordIndex>& buckets_;
  Records records_;
  Sink& sink_;
  std::vector<std::uint32_t>& seenBy_;
  std::vector<std::int32_t> distinct_;
};

// The neighbourhoods of one chunk of nodes, one after another.
struct GatheredChunk {
  std::vector<std::int32_t> ids;
  std::vector<std::uint32_t> ends;  // of each node's ids, within ids
  std::vector<std::uint32_t> marks;

  void operator()(std::size_t, const std::vector<std::int32_t>& found) {
    ids.insert(ids.end(), found.begin(), found.end());
    ends.push_back(static_cast<std::uint32_t>(ids.size()));
  }
};

// Every thread: the records go to their nodes' buckets in chunks of records, in whatever order
// the threads place them, which does not matter, since each node's neighbours are sorted; then
// windows of chunks of nodes gather their neighbourhoods on every thread, and the caller's thread
// hands each window to the sink in node order. The sink runs on the caller's thread because
// what it allocates (a set per node) is freed there: memory that one thread frees goes back to
// the heap of the thread that took it, so sets made on the workers would leave their memory to
// the workers once dropped, and the caller's next tables would take memory anew. The windows'
// buffers are reused from window to window.
template <typename RecordIndex, typename Records, typename Sink>
void neighbourhoodsInParallel(std::size_t recordCount, Records records, std::size_t entries,
                              Sink& sink) {
  const NodeBuckets<RecordIndex> buckets(
      entries, recordCount, kRecordGrain, [&](std::size_t begin, std::size_t end, auto&& emit) {
        for (std::size_t r = begin; r < end; ++r) {
          for (const std::int32_t id : records(r))
            emit(static_cast<std::uint32_t>(id), static_cast<RecordIndex>(r));
        }
      });
  // Enough chunks in a window that every thread stays busy while the slowest chunk finishes.
  constexpr std::size_t kChunksPerThread = 4;
  const std::size_t chunks = parallel::chunkCount(entries, kNodeGrain);
  const std::size_t window =
      std::min(chunks, kChunksPerThread * static_cast<std::size_t>(threadCount()));
  // Reserved here, so that the buffers are this thread's memory, which it can use again once
  // they are freed; a worker takes more only for nodes of more than kNeighbours neighbours on
  // average (a linear tetrahedral mesh has about 14), or marks for a span of more ids.
  constexpr std::size_t kNeighbours = 16;
  constexpr std::size_t kMarks = 8 * kNodeGrain;
  std::vector<GatheredChunk> gathered(window);
  for (GatheredChunk& chunk : gathered) {
    chunk.ids.reserve(kNeighbours * kNodeGrain);
    chunk.ends.reserve(kNodeGrain);
    chunk.marks.reserve(kMarks);
  }
  std::vector<std::int32_t> found;
  for (std::size_t first = 0; first < chunks; first += window) {
    const std::size_t count = std::min(window, chunks - first);
    parallel::forEachChunk(count, 1, [&](std::size_t c, std::size_t, std::size_t) {
      GatheredChunk& chunk = gathered[c];
      chunk.ids.clear();
      chunk.ends.clear();
      const std::size_t begin = (first + c) * kNodeGrain;
      ChunkNeighbourhoods<RecordIndex, Records, GatheredChunk>(
          buckets, records, chunk, chunk.marks)(begin, std::min(entries, begin + kNodeGrain));
    });
    for (std::size_t c = 0; c < count; ++c) {
      const GatheredChunk& chunk = gathered[c];
      for (std::size_t i = 0, from = 0; i < chunk.ends.size(); from = chunk.ends[i++]) {
        found.assign(chunk.ids.begin() + static_cast<std::ptrdiff_t>(from),
                     chunk.ids.begin() + static_cast<std::ptrdiff_t>(chunk.ends[i]));
        sink((first + c) * kNodeGrain + i, found);
      }
    }
  }
}

// One thread where the nodes make one chunk or one thread would run them all anyway: it needs no
// buckets of atomic counters.
inline bool inOneThread(std::size_t entries) {
  return parallel::chunkCount(entries, kNodeGrain) < 2 || threadCount() == 1;
}

template <typename RecordIndex, typename Records, typename Sink>
void neighbourhoods(std::size_t recordCount, const std::vector<std::int32_t>& allIds,
                    Records records, std::size_t entries, Sink& sink) {
  if (inOneThread(entries)) {
    neighbourhoodsInOneThread<RecordIndex>(recordCount, allIds, records, entries, sink);
    return;
  }
  neighbourhoodsInParallel<RecordIndex>(recordCount, records, entries, sink);
}

template <typename RecordIndex, typename Sink>
void neighbourhoods(const IdTable& table, std::size_t entries, Sink& sink) {
  if (table.uniform()) {
    const UniformRecords records{table.ids().data(), static_cast<std::size_t>(table.width())};
    neighbourhoods<RecordIndex>(table.size(), table.ids(), records, entries, sink);
    return;
  }
  neighbourhoods<RecordIndex>(table.size(), table.ids(), RaggedRecords{table}, entries, sink);
}

}  // namespace detail

// Calls sink(k, ids) for every node id k from 0 to entries - 1, in order, on the caller's thread,
// with the distinct ids other than k that share a record with k, ascending. Every id of `records`
// must lie in [0, entries).
template <typename Sink>
void forEachNeighbourhood(const IdTable& records, std::size_t entries, Sink sink) {
  if (records.size() <= std::numeric_limits<std::uint32_t>::max()) {
    detail::neighbourhoods<std::uint32_t>(records, entries, sink);
    return;
  }
  detail::neighbourhoods<std::size_t>(records, entries, sink);
}

}  // namespace meshprobe::adjacency
