#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/WriteChecks.h"
#include "meshprobe/Mesh.h"

// The cells of an unstructured grid as both VTK file families hold them (points counted from 0,
// connectivity with offsets, one type number per cell, cell data), to and from the compact mesh.
// Tetrahedra (VTK types 10 and 24) are the elements and triangles (5 and 22) the boundary
// elements, in VTK's node order; the readers skip and count every other kind of cell.
namespace meshprobe::vtk {

constexpr std::int64_t kTriangle = 5;
constexpr std::int64_t kTetrahedron = 10;
constexpr std::int64_t kQuadraticTriangle = 22;
constexpr std::int64_t kQuadraticTetrahedron = 24;

// What a writer puts into a file: the elements, then (with `boundary`) the boundary elements.
struct GridCells {
  std::vector<std::int64_t> connectivity;  // point k - 1 is node k
  std::vector<std::int64_t> offsets;       // the end of each cell in `connectivity`
  std::vector<std::uint8_t> types;
  std::vector<std::int32_t> materials;  // boundary cells 0
  std::vector<std::int32_t> borders;    // elements 0
};
GridCells gridCellsOf(const Mesh& mesh, const CellLayout& layout, bool boundary);

// What a reader found in a file, for one grid.
struct CellTables {
  std::vector<double> points;  // x, y, z of each point
  std::vector<std::int64_t> connectivity;
  std::vector<std::int64_t>
      offsets;  // one per cell and one more: cell c is [offsets[c], offsets[c + 1])
  std::vector<std::int64_t> types;
  // One value per cell, or none when the file has no such array (ids 0).
  std::vector<std::int64_t> materials;
  std::vector<std::int64_t> borders;
};

// The table of CellTables that a refusal is about, for its position in the file.
enum class CellPart { Connectivity, Offsets, Types, Materials, Borders };
// Throws the reader's MeshFormatError for `part`: what was expected there, what was found.
using Refusal =
    std::function<void(CellPart part, const std::string& expected, const std::string& found)>;

// The compact mesh of `tables`, checked whole: offsets that rise from 0 to the end of the
// connectivity, point indices within the points, type numbers that VTK defines, tetrahedra and
// triangles with the nodes of their type, all of one order, ids that fit 32 bits.
Mesh meshOfCells(const CellTables& tables, const Refusal& refuse);

// Appends the nodes and records of `piece` to `mesh`, its node ids behind those of `mesh`;
// refuses a piece whose tetrahedra or triangles are of another order than those before.
void appendPiece(Mesh& mesh, const Mesh& piece, const Refusal& refuse);

// Which of a grid's cell data arrays (`names`, as the file lists them) holds one kind of id: the
// array `chosen`, which the file must have, or without a choice `standard` when the file has it;
// nothing when no array holds them (ids 0). `refuse(expected, found)` must throw.
std::optional<std::size_t> idArrayIndex(
    const std::vector<std::string>& names, const std::optional<std::string>& chosen,
    const char* standard,
    const std::function<void(const std::string& expected, const std::string& found)>& refuse);

// The name under which a reader counts a skipped cell of VTK type `type` ("line", "hexahedron",
// ...); nullptr for a number that VTK does not define.
const char* cellKindName(std::int64_t type);

}  // namespace meshprobe::vtk
