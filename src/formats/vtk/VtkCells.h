#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "meshprobe/Mesh.h"

// The cells of an unstructured grid as both VTK file families hold them (points counted from 0,
// connectivity with offsets, one type number per cell, cell data), to and from the compact mesh.
// Cells of every kind that the mesh holds (CellKinds.h) go to the table of their dimension in
// our node order; the readers skip and count the others (polygons, polyhedra, Lagrange cells of
// higher orders, ...).
namespace meshprobe::vtk {

// What a writer puts into a file: the elements, then (with `boundary`) the boundary elements,
// the lines and the vertices.
struct GridCells {
  std::vector<std::int64_t> connectivity;  // point k - 1 is node k
  std::vector<std::int64_t> offsets;       // the end of each cell in `connectivity`
  std::vector<std::uint8_t> types;
  std::vector<std::int32_t> materials;  // the tags of 3-D cells, 0 for the others
  std::vector<std::int32_t> borders;    // the tags of 2-D cells, 0 for the others
  std::vector<std::int32_t> groups;     // every cell's tag
  // Whether the groups are written: only where lines or vertices have theirs to keep.
  bool writesGroups = false;
};
// Throws std::invalid_argument, naming `format`, for a mesh that VTK cannot hold.
GridCells gridCellsOf(const Mesh& mesh, bool boundary, const char* format);

// What a reader found in a file, for one grid.
struct CellTables {
  std::vector<double> points;  // x, y, z of each point
  std::vector<std::int64_t> connectivity;
  std::vector<std::int64_t>
      offsets;  // one per cell and one more: cell c is [offsets[c], offsets[c + 1])
  std::vector<std::int64_t> types;
  // One value per cell, or none when the file has no such array (ids 0): the tags of the 3-D
  // cells, of the 2-D cells, and of the lines and vertices.
  std::vector<std::int64_t> materials;
  std::vector<std::int64_t> borders;
  std::vector<std::int64_t> groups;
};

// The table of CellTables that a refusal is about, for its position in the file.
enum class CellPart { Connectivity, Offsets, Types, Materials, Borders, Groups };
// Throws the reader's MeshFormatError for `part`: what was expected there, what was found.
using Refusal =
    std::function<void(CellPart part, const std::string& expected, const std::string& found)>;

// The compact mesh of `tables`, checked whole: offsets that rise from 0 to the end of the
// connectivity, point indices within the points, type numbers that VTK defines, cells with the
// nodes of their type, the cells of one dimension all of one order, ids that fit 32 bits.
Mesh meshOfCells(const CellTables& tables, const Refusal& refuse);

// Appends the nodes and records of `piece` to `mesh`, its node ids behind those of `mesh`;
// refuses a piece whose cells of a dimension are of another order than those before.
void appendPiece(Mesh& mesh, const Mesh& piece, const Refusal& refuse);

// Which of a grid's cell data arrays (`names`, as the file lists them) holds one kind of id: the
// array `chosen`, which the file must have, or without a choice `standard` when the file has it;
// nothing when no array holds them (ids 0). `refuse(expected, found)` must throw.
std::optional<std::size_t> idArrayIndex(
    const std::vector<std::string>& names, const std::optional<std::string>& chosen,
    const char* standard,
    const std::function<void(const std::string& expected, const std::string& found)>& refuse);

// The name under which a reader counts a skipped cell of VTK type `type` ("polygon", "Lagrange
// tetrahedron", ...); nullptr for a number that VTK does not define.
const char* cellKindName(std::int64_t type);

}  // namespace meshprobe::vtk
