#pragma once

#include <array>
#include <cstdint>

// The node orders of the formats, all written against one order: the store's. A store record of
// a 10-node tetrahedron lists its four corners, then the midpoints of the edges (0,1), (0,2),
// (0,3), (1,2), (1,3), (2,3), as edge midpoint insertion makes them; a 6-node triangle lists its
// corners, then (0,1), (0,2), (1,2). Linear records are in the same order everywhere.
namespace meshprobe {

enum class NodeOrdering { Gmsh, Vtk, TetGen };

// Where each node of a format's record stands in the store's record: the file's node i is the
// store's node storePosition[i].
struct NodeOrder {
  std::array<std::uint8_t, 10> storePosition{};
  int size = 0;
};

// The order of a record of `width` nodes (3 or 6 for triangles, 4 or 10 for tetrahedra) in
// `ordering`; throws std::invalid_argument for another width.
const NodeOrder& nodeOrder(NodeOrdering ordering, int width);

// Copies a record from the format's order to the store's, and back.
inline void toStoreOrder(const NodeOrder& order, const std::int32_t* file, std::int32_t* store) {
  for (int i = 0; i < order.size; ++i) store[order.storePosition[i]] = file[i];
}
inline void toFileOrder(const NodeOrder& order, const std::int32_t* store, std::int32_t* file) {
  for (int i = 0; i < order.size; ++i) file[i] = store[order.storePosition[i]];
}

}  // namespace meshprobe
