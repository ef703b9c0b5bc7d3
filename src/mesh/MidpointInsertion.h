#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "mesh/EdgeMidpointTable.h"
#include "mesh/IdPairs.h"

// Midpoints met one edge at a time, for refine of cells other than tetrahedra and triangles,
// whose new nodes (edge midpoints, face and body centres) are numbered together, record by
// record: one midpoint node per distinct edge, numbered in the order the edges are first met, at
// the middle of its two ends. Tetrahedra and triangles, of both stores, go through the edge
// table of EdgeTable.h instead, in parallel.
namespace meshprobe::midpoints {

using meshprobe::pairsOf;

// One coordinate of a midpoint.
inline double middle(double a, double b) {
  return (a + b) / 2;
}

// The compact mesh's node rows as MidpointMaker sees them.
class RowNodes {
 public:
  RowNodes(std::vector<double>& coordinates, std::vector<std::uint8_t>& summits)
      : coordinates_(coordinates), summits_(summits) {}
  std::size_t size() const { return summits_.size(); }
  void reserve(std::size_t rows) {
    coordinates_.reserve(3 * rows);
    summits_.reserve(rows);
  }
  void appendMidpoint(int a, int b) {
    const double* first = coordinates_.data() + 3 * static_cast<std::size_t>(a);
    const double* second = coordinates_.data() + 3 * static_cast<std::size_t>(b);
    const double x = middle(first[0], second[0]);
    const double y = middle(first[1], second[1]);
    const double z = middle(first[2], second[2]);
    coordinates_.insert(coordinates_.end(), {x, y, z});
    summits_.push_back(0);
  }

 private:
  std::vector<double>& coordinates_;
  std::vector<std::uint8_t>& summits_;
};

struct Midpoint {
  int id;
  bool made;  // made for this lookup: the edge had not been met before
};

template <typename Nodes>
class MidpointMaker {
 public:
  // A conforming tetrahedral mesh has about one distinct edge for every five edge entries. The
  // node table is reserved for that many midpoints once, instead of being copied at each
  // doubling; a mesh with more distinct edges grows the table as usual from there.
  MidpointMaker(Nodes nodes, std::size_t edgeEntries) : nodes_(nodes), table_(edgeEntries / 4) {
    nodes_.reserve(nodes_.size() + edgeEntries / 4);
  }

  Midpoint midpointOf(int a, int b) {
    const std::size_t rows = nodes_.size();
    const int fresh = static_cast<int>(rows);
    const int known = table_.findOrInsert(a, b, fresh);
    if (known != EdgeMidpointTable::kAbsent) return {known, false};
    if (rows > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      throw std::length_error("midpoint ids would outgrow 32-bit node ids");
    nodes_.appendMidpoint(a, b);
    return {fresh, true};
  }

 private:
  // The adapter itself, not a reference to it: one indirection less on every edge.
  Nodes nodes_;
  EdgeMidpointTable table_;
};

}  // namespace meshprobe::midpoints
