#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "parallel/Parallel.h"

// The queries of MeshLoader over any record view (RecordViews.h), written once for both stores.
// Each walks its table once, in chunks of records on every thread whose findings are joined in
// chunk order, so in table order, and every record contributes at most once.
namespace meshprobe::records {

constexpr std::size_t kQueryGrain = std::size_t{1} << 14;

// What gather(k, found) puts in `found` for every record k, chunk after chunk, in table order.
template <typename Value, typename Gather>
std::vector<Value> gatheredInOrder(std::size_t records, Gather gather) {
  return parallel::reduceChunks(
      records, kQueryGrain, std::vector<Value>(),
      [&gather](std::size_t begin, std::size_t end, std::size_t) {
        std::vector<Value> found;
        for (std::size_t k = begin; k < end; ++k) gather(k, found);
        return found;
      },
      [](std::vector<Value> all, std::vector<Value> chunk) {
        if (all.empty()) return chunk;
        all.insert(all.end(), chunk.begin(), chunk.end());
        return all;
      });
}

// Sorted, without repeats.
template <typename Value>
std::vector<Value> distinct(std::vector<Value> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

template <typename Ids>
bool holds(const Ids& ids, int id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The idOf of every record for which matches(records, k) holds, in table order.
template <typename Records, typename Matches>
std::vector<int> idsWhere(const Records& records, Matches matches) {
  return gatheredInOrder<int>(records.size(), [&](std::size_t k, std::vector<int>& found) {
    if (matches(records, k)) found.push_back(records.idOf(k));
  });
}

// Records that hold each of the ids; one id may stand for several arguments.
template <typename Records>
std::vector<int> recordsWithNodes(const Records& records, int id1, int id2, int id3) {
  return idsWhere(records, [=](const Records& table, std::size_t k) {
    const auto& ids = table.ids(k);
    return holds(ids, id1) && holds(ids, id2) && holds(ids, id3);
  });
}

template <typename Records>
std::vector<int> recordsWithEdge(const Records& records, int id1, int id2) {
  return idsWhere(records, [=](const Records& table, std::size_t k) {
    const auto& ids = table.ids(k);
    return holds(ids, id1) && holds(ids, id2);
  });
}

template <typename Records>
std::vector<int> recordsTagged(const Records& records, int tag) {
  return idsWhere(records,
                  [=](const Records& table, std::size_t k) { return table.tagOf(k) == tag; });
}

// The distinct node ids of the records tagged `tag`, ascending.
template <typename Records>
std::vector<int> nodesOfRecordsTagged(const Records& records, int tag) {
  return distinct(gatheredInOrder<int>(records.size(), [&](std::size_t k, std::vector<int>& nodes) {
    if (records.tagOf(k) != tag) return;
    const auto& ids = records.ids(k);
    nodes.insert(nodes.end(), ids.begin(), ids.end());
  }));
}

}  // namespace meshprobe::records
