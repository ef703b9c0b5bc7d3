/*
 * Builds the tables that translate node positions between a format's records and the store's. Each
 * order is stated as a list of the edges its midpoints sit on, and orderOf matches a format's list
 * with the store's at compile time. nodeOrder then only picks a finished table by width and
 * ordering.
 */
#include "formats/NodeOrders.h"

#include <stdexcept>
#include <string>

namespace meshprobe {
namespace {

// Two corner positions within a record, counted from 0; their order carries no meaning, as
// sameEdge compares both ways.
struct Edge {
  int first;
  int second;
};
using TetrahedronEdges = std::array<Edge, 6>;
using TriangleEdges = std::array<Edge, 3>;

// The midpoint nodes of each order, by the edge they sit on. gmsh's and VTK's are those of their
// documentation; TetGen's (-o2) were measured on its output.
constexpr TetrahedronEdges kStoreTetrahedron{{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};
constexpr TetrahedronEdges kGmshTetrahedron{{{0, 1}, {1, 2}, {0, 2}, {0, 3}, {2, 3}, {1, 3}}};
// Differs from gmsh's order only in the last two edges, which are swapped.
constexpr TetrahedronEdges kVtkTetrahedron{{{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}}};
constexpr TetrahedronEdges kTetGenTetrahedron{{{2, 3}, {0, 3}, {0, 1}, {1, 2}, {1, 3}, {0, 2}}};
constexpr TriangleEdges kStoreTriangle{{{0, 1}, {0, 2}, {1, 2}}};
constexpr TriangleEdges kGmshTriangle{{{0, 1}, {1, 2}, {0, 2}}};
constexpr TriangleEdges kTetGenTriangle{{{0, 1}, {1, 2}, {0, 2}}};

constexpr bool sameEdge(const Edge& a, const Edge& b) {
  return (a.first == b.first && a.second == b.second) ||
         (a.first == b.second && a.second == b.first);
}

// Corners keep their places, and each midpoint goes to where the store lists the same edge. For
// gmsh's tetrahedron file node 5 sits on edge (1,2), the store's edge 3, so it maps to 4 + 3 = 7;
// the six midpoints map to 4, 7, 5, 6, 9, 8. Both lists must hold the same edges: one that the
// store lacked would leave its entry at 0, a corner.
template <std::size_t Edges>
constexpr NodeOrder orderOf(const std::array<Edge, Edges>& store,
                            const std::array<Edge, Edges>& file) {
  // The number of edges tells the shape: six make a tetrahedron, three a triangle.
  constexpr int corners = Edges == 6 ? 4 : 3;
  NodeOrder order;
  order.size = corners + static_cast<int>(Edges);
  for (int corner = 0; corner < corners; ++corner)
    order.storePosition[corner] = static_cast<std::uint8_t>(corner);
  for (std::size_t i = 0; i < Edges; ++i) {
    for (std::size_t j = 0; j < Edges; ++j) {
      if (sameEdge(file[i], store[j]))
        order.storePosition[corners + i] = static_cast<std::uint8_t>(corners + j);
    }
  }
  return order;
}

constexpr NodeOrder linearOrder(int width) {
  NodeOrder order;
  order.size = width;
  for (int i = 0; i < width; ++i) order.storePosition[i] = static_cast<std::uint8_t>(i);
  return order;
}

constexpr NodeOrder kLinearTriangle = linearOrder(3);
constexpr NodeOrder kLinearTetrahedron = linearOrder(4);
constexpr NodeOrder kGmshTetrahedron10 = orderOf(kStoreTetrahedron, kGmshTetrahedron);
constexpr NodeOrder kVtkTetrahedron10 = orderOf(kStoreTetrahedron, kVtkTetrahedron);
constexpr NodeOrder kTetGenTetrahedron10 = orderOf(kStoreTetrahedron, kTetGenTetrahedron);
constexpr NodeOrder kGmshTriangle6 = orderOf(kStoreTriangle, kGmshTriangle);
constexpr NodeOrder kTetGenTriangle6 = orderOf(kStoreTriangle, kTetGenTriangle);

}  // namespace

// The ordering matters only for quadratic records, and VTK's 6-node triangles share gmsh's table.
// The reference returned is to a constant, so it stays valid for the whole run.
const NodeOrder& nodeOrder(NodeOrdering ordering, int width) {
  switch (width) {
    case 3:
      return kLinearTriangle;
    case 4:
      return kLinearTetrahedron;
    case 6:
      return ordering == NodeOrdering::TetGen ? kTetGenTriangle6 : kGmshTriangle6;
    case 10:
      if (ordering == NodeOrdering::Gmsh) return kGmshTetrahedron10;
      return ordering == NodeOrdering::Vtk ? kVtkTetrahedron10 : kTetGenTetrahedron10;
    default:
      throw std::invalid_argument("no node order for records of " + std::to_string(width) +
                                  " nodes");
  }
}

}  // namespace meshprobe
