#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meshprobe/Mesh.h"

// The kinds of cell that the compact mesh holds: the linear and quadratic Lagrange cells that
// gmsh, VTK and meshio share for volume meshes. Within one dimension the node count tells the
// kind apart, so a table of records needs no kind of its own per record.
//
// Every kind has one node order, ours: its corners, then one node per edge in the order of
// `edges`, then one node per quadrangular face in the order of `faces` (the 27-node hexahedron,
// the 18-node prism, the 14-node pyramid and the 9-node quadrangle have them), then one node
// inside the body (27-node hexahedron) or the quadrangle (9-node quadrangle). The edges of the
// tetrahedron and the triangle are those of edge midpoint insertion: (0,1), (0,2), (0,3), (1,2),
// (1,3), (2,3) and (0,1), (0,2), (1,2); the other kinds have gmsh's edges and faces, so that
// their order is gmsh's. fromGmsh, fromVtk and fromTetGen map the node orders of those programs
// to ours.
namespace meshprobe {

enum class CellKind : std::uint8_t {
  Vertex,
  Line,
  Line3,
  Triangle,
  Triangle6,
  Quadrangle,
  Quadrangle8,
  Quadrangle9,
  Tetrahedron,
  Tetrahedron10,
  Hexahedron,
  Hexahedron20,
  Hexahedron27,
  Prism,
  Prism15,
  Prism18,
  Pyramid,
  Pyramid13,
  Pyramid14,
};
constexpr std::size_t kCellKindCount = 19;
// The most nodes that a cell of any kind has (the 27-node hexahedron).
constexpr int kMaxCellNodes = 27;

struct CellEdge {
  std::uint8_t first;
  std::uint8_t second;
};

// A face by its corners in local node numbers, in the order that makes its normal (by the
// right-hand rule) point out of a cell of positive volume.
struct CellFace {
  std::uint8_t size;  // 3 or 4
  std::array<std::uint8_t, 4> corners;
};

struct CellKindInfo {
  CellKind kind;
  const char* name;    // "tetrahedron", "prism15": as meshtool names it in text and JSON
  const char* plural;  // "tetrahedra", "15-node prisms": for counts in text
  const char* meshioName;
  int dimension;
  int nodes;
  int corners;
  int order;         // 1 linear, 2 quadratic
  CellKind linear;   // the kind of the same shape with corners only
  CellKind refined;  // what refine makes of a linear kind (gmsh's -order 2); itself if quadratic
  Span<CellEdge> edges;
  // The faces of a 3-D cell; a 2-D cell is its one face; none for lines and vertices.
  Span<CellFace> faces;
  int gmshType;  // gmsh's element type number
  int vtkType;   // VTK's cell type number; 0 where VTK has no such cell (the 14-node pyramid)
  // Node i of a gmsh (VTK, TetGen) record is node fromGmsh[i] (fromVtk[i], fromTetGen[i]) of
  // ours.
  std::array<std::uint8_t, kMaxCellNodes> fromGmsh;
  std::array<std::uint8_t, kMaxCellNodes> fromVtk;
  std::array<std::uint8_t, kMaxCellNodes> fromTetGen;
};

// The table, in the order of CellKind.
Span<CellKindInfo> cellKinds();
inline const CellKindInfo& cellKind(CellKind kind) {
  return cellKinds()[static_cast<std::size_t>(kind)];
}

// The kind of a record of `nodes` ids in a table of `dimension` (3 elements, 2 boundary, 1 lines,
// 0 vertices); nothing for a count that no kind of that dimension has.
std::optional<CellKind> cellKindOf(int dimension, std::size_t nodes);
std::optional<CellKind> cellKindFromGmsh(int type);
std::optional<CellKind> cellKindFromVtk(int type);
std::optional<CellKind> cellKindFromName(const std::string& name);
std::optional<CellKind> cellKindFromMeshio(const std::string& name);

// Copies a record from gmsh's (VTK's, TetGen's) node order to ours, and back; `file` and `ours`
// hold cellKind(kind).nodes ids.
void fromGmshOrder(CellKind kind, const std::int32_t* file, std::int32_t* ours);
void toGmshOrder(CellKind kind, const std::int32_t* ours, std::int32_t* file);
void fromVtkOrder(CellKind kind, const std::int32_t* file, std::int32_t* ours);
void toVtkOrder(CellKind kind, const std::int32_t* ours, std::int32_t* file);
void fromTetGenOrder(CellKind kind, const std::int32_t* file, std::int32_t* ours);
void toTetGenOrder(CellKind kind, const std::int32_t* ours, std::int32_t* file);

// A table of one dimension holds linear or quadratic cells, not both; the first cell decides.
// Readers and builders of tables give it each cell's kind in table order.
class OneOrderPerTable {
 public:
  explicit OneOrderPerTable(int dimension) : dimension_(dimension) {}
  // What a cell of `kind` is not, for a message ("all 3-D cells of one order (linear, as the
  // first)"); nothing while the cells are of the first one's order.
  std::optional<std::string> refusal(const CellKindInfo& kind);

 private:
  int dimension_;
  int order_ = 0;
};

// The kind of record `record` of the mesh's table of `dimension`. NEU's boundary records of four
// ids whose fourth repeats the first are the triangles they stand for.
std::optional<CellKind> recordKind(const Mesh& mesh, int dimension, std::size_t record);

// The kind of every record of the table of `dimension`; std::invalid_argument naming the first
// record of no kind.
std::vector<CellKind> recordKinds(const Mesh& mesh, int dimension);

// How many records of the table of `dimension` are of each kind; `other` counts records of no
// kind (a node count that no kind of the dimension has).
struct KindCounts {
  std::array<std::int64_t, kCellKindCount> byKind{};
  std::int64_t other = 0;
  std::int64_t of(CellKind kind) const { return byKind[static_cast<std::size_t>(kind)]; }
  // Records of kinds other than `a` and `b`, and of no kind.
  std::int64_t besides(CellKind a, CellKind b) const;
};
KindCounts countKinds(const Mesh& mesh, int dimension);

}  // namespace meshprobe
