#pragma once

#include <cstddef>

// The edges of a record as get_edges lists them: every pair of positions i < j of its node ids,
// ordered by i, then j. Written once for the store's edge lists, the midpoints and the geometry.
namespace meshprobe {

// How many pairs a record of `ids` node ids has.
inline std::size_t pairsOf(std::size_t ids) {
  return ids < 2 ? 0 : ids * (ids - 1) / 2;
}

// Calls visit(ids[i], ids[j]) for every pair i < j, in get_edges order.
template <typename Ids, typename Visit>
void forEachIdPair(const Ids& ids, Visit&& visit) {
  const std::size_t count = ids.size();
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 1; j < count; ++j) visit(ids[i], ids[j]);
  }
}

}  // namespace meshprobe
