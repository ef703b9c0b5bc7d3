#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The queries of MeshLoader over any record view (RecordViews.h), written once for both stores.
// Each walks its table once, in table order, and every record contributes at most once.
namespace meshprobe::records {

template <typename Ids>
bool holds(const Ids& ids, int id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The idOf of every record for which matches(records, k) holds, in table order.
template <typename Records, typename Matches>
std::vector<int> idsWhere(const Records& records, Matches matches) {
  std::vector<int> found;
  for (std::size_t k = 0; k < records.size(); ++k) {
    if (matches(records, k)) found.push_back(records.idOf(k));
  }
  return found;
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
  std::vector<int> nodes;
  for (std::size_t k = 0; k < records.size(); ++k) {
    if (records.tagOf(k) != tag) continue;
    const auto& ids = records.ids(k);
    nodes.insert(nodes.end(), ids.begin(), ids.end());
  }
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

}  // namespace meshprobe::records
