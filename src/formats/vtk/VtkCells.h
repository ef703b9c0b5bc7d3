#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "meshprobe/CellKinds.h"
#include "meshprobe/Mesh.h"

// The cells of an unstructured grid as both VTK file families hold them (points counted from 0,
// connectivity with offsets, one type number per cell, cell data), to and from the compact mesh.
// Cells of every kind that the mesh holds (CellKinds.h) go to the table of their dimension in
// our node order; the readers skip and count the others (polygons, polyhedra, Lagrange cells of
// higher orders, ...).
namespace meshprobe::vtk {

// What a writer puts into a file: the elements, then (with `boundary`) the boundary elements,
// the lines and the vertices, read from the mesh's tables as a writer walks them (no copy of the
// tables), so that it can write any range of cells or of connectivity entries on its own.
class GridCells {
 public:
  // Throws std::invalid_argument, naming `format`, for a mesh that VTK cannot hold.
  GridCells(const Mesh& mesh, bool boundary, const char* format);

  std::size_t cellCount() const { return cells_; }
  // The point indices of all cells (point k - 1 is node k).
  std::size_t connectivitySize() const { return entries_; }
  // Whether the groups (every cell's tag) are written: only where lines or vertices have theirs
  // to keep.
  bool writesGroups() const { return writesGroups_; }

  // Calls visit(dimension, record, kind) for the cells [begin, end), in order.
  template <typename Visit>
  void forCells(std::size_t begin, std::size_t end, Visit visit) const {
    for (const Part& part : parts_) {
      const std::size_t last = part.firstCell + part.cells;
      for (std::size_t cell = std::max(begin, part.firstCell); cell < std::min(end, last); ++cell) {
        const std::size_t record = cell - part.firstCell;
        visit(part.dimension, record, part.kindOf(record));
      }
    }
  }
  // Calls visit(point index) for the connectivity entries [begin, end), in order.
  template <typename Visit>
  void forEntries(std::size_t begin, std::size_t end, Visit visit) const {
    for (const Part& part : parts_) {
      const std::size_t last = part.firstEntry + part.entries;
      if (end <= part.firstEntry || begin >= last) continue;
      std::size_t entry = std::max(begin, part.firstEntry) - part.firstEntry;
      const std::size_t stop = std::min(end, last) - part.firstEntry;
      std::size_t record = part.recordOfEntry(entry);
      std::int32_t ids[kMaxCellNodes];
      while (entry < stop) {
        const std::size_t start = part.entryOf(record);
        const CellKindInfo& kind = cellKind(part.kindOf(record));
        toVtkOrder(kind.kind, part.table->operator[](record).data(), ids);
        for (std::size_t k = entry - start;
             k < static_cast<std::size_t>(kind.nodes) && entry < stop; ++k, ++entry)
          visit(static_cast<std::int64_t>(ids[k]) - 1);
        ++record;
      }
    }
  }
  // The end of cell `cell` in the connectivity: VTK's offsets.
  std::int64_t endOf(std::size_t cell) const;

 private:
  // The cells of one table.
  struct Part {
    int dimension;
    const IdTable* table;
    std::size_t cells;
    std::size_t firstCell;
    std::size_t entries;
    std::size_t firstEntry;
    CellKind kind;                   // the kind of every cell, where they have one
    std::vector<CellKind> kinds;     // otherwise each cell's
    std::vector<std::int64_t> ends;  // and the end of each in the part's entries

    CellKind kindOf(std::size_t record) const { return kinds.empty() ? kind : kinds[record]; }
    std::size_t entryOf(std::size_t record) const {
      if (kinds.empty()) return record * static_cast<std::size_t>(cellKind(kind).nodes);
      return record == 0 ? 0 : static_cast<std::size_t>(ends[record - 1]);
    }
    std::size_t recordOfEntry(std::size_t entry) const;
  };

  std::vector<Part> parts_;
  std::size_t cells_ = 0;
  std::size_t entries_ = 0;
  bool writesGroups_ = false;
};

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
