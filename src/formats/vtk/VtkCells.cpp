/*
 * Converts between VTK cell tables and the compact mesh, in both directions. For reading,
 * meshOfCells() first checks the tables as a whole, then hands each supported cell to the
 * collector of its dimension and moves the collected tables into a mesh; appendPiece() joins
 * further meshes to it. For writing, GridCells lays the mesh tables end to end, elements first,
 * and answers where a cell's entries end. VTK counts points from 0, while the mesh counts nodes
 * from 1 behind a placeholder. Faults in the input go to a callback of the caller, which must not
 * return, because the code behind a refusal relies on the checked condition.
 */
#include "formats/vtk/VtkCells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "formats/WritableLayout.h"
#include "meshprobe/CellKinds.h"

namespace meshprobe::vtk {
namespace {

// Pairs a type number with the name under which skipped cells are counted. Numbers absent from the
// table, such as 17, are refused as undefined, so an entry here decides between skipping a cell
// and rejecting the file.
struct VtkTypeName {
  std::int64_t type;
  const char* name;
};

// VTK's cell types (vtkCellType.h), named as the MSH reader names the same shapes where there is
// one, by VTK's own name otherwise.
constexpr VtkTypeName kVtkTypeNames[] = {
    {0, "empty cell"},
    {1, "point"},
    {2, "poly-vertex"},
    {3, "line"},
    {4, "poly-line"},
    {5, "triangle"},
    {6, "triangle strip"},
    {7, "polygon"},
    {8, "pixel"},
    {9, "quadrangle"},
    {10, "tetrahedron"},
    {11, "voxel"},
    {12, "hexahedron"},
    {13, "prism"},
    {14, "pyramid"},
    {15, "pentagonal prism"},
    {16, "hexagonal prism"},
    {21, "line3"},
    {22, "triangle6"},
    {23, "quadrangle8"},
    {24, "tetrahedron10"},
    {25, "hexahedron20"},
    {26, "prism15"},
    {27, "pyramid13"},
    {28, "quadrangle9"},
    {29, "hexahedron27"},
    {30, "quadratic-linear quadrangle"},
    {31, "quadratic-linear prism"},
    {32, "biquadratic-quadratic prism"},
    {33, "biquadratic-quadratic hexahedron"},
    {34, "triangle7"},
    {35, "line4"},
    {36, "quadratic polygon"},
    {37, "pyramid19"},
    {41, "convex point set"},
    {42, "polyhedron"},
    {51, "parametric curve"},
    {52, "parametric surface"},
    {53, "parametric triangle surface"},
    {54, "parametric quadrangle surface"},
    {55, "parametric tetrahedron region"},
    {56, "parametric hexahedron region"},
    {60, "higher-order edge"},
    {61, "higher-order triangle"},
    {62, "higher-order quadrangle"},
    {63, "higher-order polygon"},
    {64, "higher-order tetrahedron"},
    {65, "higher-order prism"},
    {66, "higher-order pyramid"},
    {67, "higher-order hexahedron"},
    {68, "Lagrange curve"},
    {69, "Lagrange triangle"},
    {70, "Lagrange quadrangle"},
    {71, "Lagrange tetrahedron"},
    {72, "Lagrange hexahedron"},
    {73, "Lagrange prism"},
    {74, "Lagrange pyramid"},
    {75, "Bezier curve"},
    {76, "Bezier triangle"},
    {77, "Bezier quadrangle"},
    {78, "Bezier tetrahedron"},
    {79, "Bezier hexahedron"},
    {80, "Bezier prism"},
    {81, "Bezier pyramid"},
};

// The cells of one dimension as they come, in our node order, with their tags. Cells of one
// node count keep no offsets; a table of several (tetrahedra and hexahedra) does.
class DimensionCollector {
 public:
  // Gathers one dimension and hands it over in finish(). The caller must pass cells of this
  // dimension only, with points that are already checked.
  explicit DimensionCollector(int dimension) : dimension_(dimension), order_(dimension) {}

  // `points` holds kind.nodes indices from 0 on. `cell` is the number in the file and serves the
  // message alone.
  void add(const CellKindInfo& kind, const std::int64_t* points, std::int32_t tag, std::size_t cell,
           const Refusal& refuse) {
    // Asked before anything is stored, as a table keeps cells of one order; linear and quadratic
    // cells of one dimension do not mix.
    if (const std::optional<std::string> expected = order_.refusal(kind))
      refuse(CellPart::Types, *expected,
             std::string("a ") + kind.name + " in cell " + std::to_string(cell));
    if (!started_) {
      // The first cell sets the node count that the table starts with, so the table cannot be made
      // before a cell has come.
      table_ = IdTable(kind.nodes);
      started_ = true;
    }
    std::int32_t file[kMaxCellNodes];
    std::int32_t ours[kMaxCellNodes];
    // Point 0 becomes node 1. The cast cannot lose anything, since meshOfCells() has limited the
    // points to 2147483646.
    for (int k = 0; k < kind.nodes; ++k) file[k] = static_cast<std::int32_t>(points[k] + 1);
    // The nodes are first shifted in the file's order and then rearranged, as VTK and the mesh
    // number the nodes of some shapes differently.
    fromVtkOrder(kind.kind, file, ours);
    table_.append(ours, static_cast<std::size_t>(kind.nodes));
    tags_.push_back(tag);
  }

  void finish(Mesh& mesh) {
    // A dimension without cells keeps the table that the mesh was made with, because table_ has no
    // node count yet. The tags are moved in either case, so they match the cells in number.
    if (started_) mesh.cells(dimension_) = std::move(table_);
    mesh.tags(dimension_) = std::move(tags_);
  }

 private:
  int dimension_;
  OneOrderPerTable order_;
  bool started_ = false;
  IdTable table_;
  std::vector<std::int32_t> tags_;
};

// Establishes what the loop of meshOfCells() relies on: each pair of neighbouring offsets bounds a
// range inside the connectivity, and the types and each id table present have one value per cell.
// Offsets 0 4 7 with 7 entries are two cells of 4 and 3 points.
void checkOffsets(const CellTables& tables, const Refusal& refuse) {
  const std::vector<std::int64_t>& offsets = tables.offsets;
  if (offsets.empty() || offsets.front() != 0)
    refuse(CellPart::Offsets, "offsets that start at 0",
           offsets.empty() ? "none" : std::to_string(offsets.front()));
  for (std::size_t c = 1; c < offsets.size(); ++c) {
    // Equal neighbours pass here: they are a cell without points, which is valid for VTK's empty
    // cell. A supported shape with too few points is refused later by its node count.
    if (offsets[c] < offsets[c - 1])
      refuse(CellPart::Offsets,
             "offsets that do not fall (cell " + std::to_string(c - 1) + " ends at " +
                 std::to_string(offsets[c]) + ")",
             "a start at " + std::to_string(offsets[c - 1]));
  }
  const auto size = static_cast<std::int64_t>(tables.connectivity.size());
  // With a start at 0 and no falling offset, this last comparison bounds the offsets in between as
  // well.
  if (offsets.back() != size)
    refuse(CellPart::Offsets,
           "a last offset equal to the " + std::to_string(size) + " entries of the connectivity",
           std::to_string(offsets.back()));
  const std::size_t cells = offsets.size() - 1;
  if (tables.types.size() != cells)
    refuse(CellPart::Types, "one type per cell (" + std::to_string(cells) + ")",
           std::to_string(tables.types.size()));
  // An empty table means that the file has no such array and is accepted; idOf() then gives 0.
  if (!tables.materials.empty() && tables.materials.size() != cells)
    refuse(CellPart::Materials, "one material id per cell (" + std::to_string(cells) + ")",
           std::to_string(tables.materials.size()));
  if (!tables.borders.empty() && tables.borders.size() != cells)
    refuse(CellPart::Borders, "one border id per cell (" + std::to_string(cells) + ")",
           std::to_string(tables.borders.size()));
  if (!tables.groups.empty() && tables.groups.size() != cells)
    refuse(CellPart::Groups, "one group per cell (" + std::to_string(cells) + ")",
           std::to_string(tables.groups.size()));
}

void checkPoints(const CellTables& tables, const Refusal& refuse) {
  const auto points = static_cast<std::int64_t>(tables.points.size() / 3);
  for (std::size_t i = 0; i < tables.connectivity.size(); ++i) {
    const std::int64_t point = tables.connectivity[i];
    // A result of 0 means that the index is outside the points, as 0 is never the id of a real
    // node. The entries of cells that are skipped later are checked too.
    if (nodeIdOfPoint(point, 0, points) == 0)
      refuse(CellPart::Connectivity,
             "a point index from " + pointIndices(0, points) + " at entry " + std::to_string(i),
             std::to_string(point));
  }
}

std::int32_t idOf(const std::vector<std::int64_t>& ids, std::size_t cell, CellPart part,
                  const Refusal& refuse) {
  if (ids.empty()) return 0;
  const std::int64_t id = ids[cell];
  // The files may hold 64-bit ids but the mesh keeps 32 bits. 2147483648 is refused here, where a
  // plain cast would turn it into a negative id.
  if (id < std::numeric_limits<std::int32_t>::min() ||
      id > std::numeric_limits<std::int32_t>::max())
    refuse(part, "an id of 32 bits for cell " + std::to_string(cell), std::to_string(id));
  return static_cast<std::int32_t>(id);
}

}  // namespace

GridCells::GridCells(const Mesh& mesh, bool boundary, const char* format) {
  requireKnownCells(mesh, format);
  // Point k - 1 is node k: the placeholder node is not a point. The elements, then (unless told
  // otherwise) the boundary elements, the lines and the vertices.
  std::vector<CellKind> kindsOf[4];
  for (int dimension = 0; dimension <= 3; ++dimension) {
    kindsOf[dimension] = recordKinds(mesh, dimension);
    for (const CellKind kind : kindsOf[dimension]) {
      // A vtkType of 0 marks a shape without a counterpart in VTK. This is found before the writer
      // has put out a byte.
      if (cellKind(kind).vtkType == 0)
        throw std::invalid_argument(std::string("cannot write ") + format +
                                    ": VTK has no cell of the kind " + cellKind(kind).name);
    }
  }
  // Without the boundary the loop below runs for dimension 3 alone.
  const int lowest = boundary ? 0 : 3;
  for (int dimension = 3; dimension >= lowest; --dimension) {
    std::vector<CellKind>& kinds = kindsOf[dimension];
    // The running totals become the part's first cell and first entry, so the parts follow each
    // other without gaps. For a dimension without cells the kind is a mere filler, since it is
    // multiplied by 0 cells.
    Part part{dimension,
              &mesh.cells(dimension),
              kinds.size(),
              cells_,
              0,
              entries_,
              kinds.empty() ? CellKind::Vertex : kinds.front(),
              {},
              {}};
    // A table of several kinds needs the end of each record, counted from the start of the part: a
    // tetrahedron and a hexahedron give ends 4 and 12. With one kind the ends follow from a
    // multiplication and are not stored.
    if (std::any_of(kinds.begin(), kinds.end(), [&](CellKind k) { return k != part.kind; })) {
      part.ends.reserve(kinds.size());
      for (const CellKind kind : kinds)
        part.ends.push_back(part.entries += static_cast<std::size_t>(cellKind(kind).nodes));
      // Moved after the loop that reads it. A filled `kinds` is also the mark by which the other
      // methods recognize a mixed part.
      part.kinds = std::move(kinds);
    } else {
      part.entries = part.cells * static_cast<std::size_t>(cellKind(part.kind).nodes);
    }
    cells_ += part.cells;
    entries_ += part.entries;
    parts_.push_back(std::move(part));
  }
  // Lines and vertices have neither a material nor a border id, so their tags need a third array,
  // which is written just when such cells are.
  writesGroups_ = boundary && (!mesh.lines.empty() || !mesh.vertices.empty());
}

// Finds the record that holds an entry of this part. In a mixed part it is the first one whose end
// lies above the entry: with ends 4 and 12, entry 3 gives record 0 and entry 4 gives record 1.
std::size_t GridCells::Part::recordOfEntry(std::size_t entry) const {
  if (kinds.empty()) return entry / static_cast<std::size_t>(cellKind(kind).nodes);
  return static_cast<std::size_t>(
      std::upper_bound(ends.begin(), ends.end(), static_cast<std::int64_t>(entry)) - ends.begin());
}

// The offset behind a cell, counted over the whole grid. With two tetrahedra before the triangles,
// cell 2 is the first triangle and ends at 8 + 3 = 11.
std::int64_t GridCells::endOf(std::size_t cell) const {
  for (const Part& part : parts_) {
    // The parts are in the order of their cells, so the first one that is not passed holds the
    // cell. Empty parts are passed by the same test.
    if (cell >= part.firstCell + part.cells) continue;
    const std::size_t record = cell - part.firstCell;
    const std::size_t end =
        part.kinds.empty() ? part.entryOf(record + 1) : static_cast<std::size_t>(part.ends[record]);
    return static_cast<std::int64_t>(part.firstEntry + end);
  }
  // Reached for a cell number behind the last one, which gets the total number of entries.
  return static_cast<std::int64_t>(entries_);
}

Mesh meshOfCells(const CellTables& tables, const Refusal& refuse) {
  // Both checks must precede the loop, which indexes the tables without testing bounds.
  checkOffsets(tables, refuse);
  checkPoints(tables, refuse);
  const std::size_t pointCount = tables.points.size() / 3;
  if (pointCount > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - 1))
    refuse(CellPart::Connectivity, "at most 2147483646 points", std::to_string(pointCount));
  Mesh mesh;
  // Added at the end, not assigned, so that the points come behind the placeholder node 0 and
  // point p is node p + 1.
  mesh.coordinates.insert(mesh.coordinates.end(), tables.points.begin(), tables.points.end());
  DimensionCollector collectors[4] = {DimensionCollector(0), DimensionCollector(1),
                                      DimensionCollector(2), DimensionCollector(3)};
  // Lines and vertices take the groups of our own files, or else the tags of the elements.
  const bool ownGroups = !tables.groups.empty();
  // The message for a bad id must name the table used, so the call of idOf() below chooses its
  // part by the same flag.
  const std::vector<std::int64_t>& groups = ownGroups ? tables.groups : tables.materials;
  for (std::size_t cell = 0; cell < tables.types.size(); ++cell) {
    const std::int64_t type = tables.types[cell];
    const std::int64_t* points = tables.connectivity.data() + tables.offsets[cell];
    const auto count = static_cast<std::size_t>(tables.offsets[cell + 1] - tables.offsets[cell]);
    // The range is tested before the cast: 4294967306 would be cut to 10 and pass for a
    // tetrahedron.
    const std::optional<CellKind> kind = type >= 0 && type <= std::numeric_limits<int>::max()
                                             ? cellKindFromVtk(static_cast<int>(type))
                                             : std::nullopt;
    if (!kind) {
      const char* const name = cellKindName(type);
      if (name == nullptr)
        refuse(CellPart::Types, "a cell type that VTK defines for cell " + std::to_string(cell),
               std::to_string(type));
      // A type that VTK knows but the mesh has no shape for is counted by name and left out.
      // `cell` still advances, so the ids of the following cells stay aligned.
      ++mesh.skippedCells[name];
      continue;
    }
    const CellKindInfo& info = cellKind(*kind);
    // The collector copies info.nodes indices, so a shorter cell would make it read into the next
    // one.
    if (count != static_cast<std::size_t>(info.nodes))
      refuse(CellPart::Offsets,
             std::to_string(info.nodes) + " points for the " + info.name + " of cell " +
                 std::to_string(cell),
             std::to_string(count));
    // The dimension chooses the source of the tag: material for volume cells, border for faces,
    // group for lines and vertices. An id that does not apply to the cell is not looked at.
    std::int32_t tag = 0;
    if (info.dimension == 3) tag = idOf(tables.materials, cell, CellPart::Materials, refuse);
    if (info.dimension == 2) tag = idOf(tables.borders, cell, CellPart::Borders, refuse);
    if (info.dimension < 2)
      tag = idOf(groups, cell, ownGroups ? CellPart::Groups : CellPart::Materials, refuse);
    collectors[info.dimension].add(info, points, tag, cell, refuse);
  }
  for (DimensionCollector& collector : collectors) collector.finish(mesh);
  // One mark per node, the placeholder included. markSummits() comes after finish(), which first
  // puts the cells into the mesh.
  mesh.summits.assign(pointCount + 1, 0);
  markSummits(mesh);
  return mesh;
}

// Adds the nodes and cells of `piece` behind those of `mesh`. Orders are compared for all
// dimensions before the first change; comparing the first records is enough, as each table holds a
// single order.
void appendPiece(Mesh& mesh, const Mesh& piece, const Refusal& refuse) {
  for (int dimension = 0; dimension <= 3; ++dimension) {
    const IdTable& into = mesh.cells(dimension);
    const IdTable& from = piece.cells(dimension);
    if (into.empty() || from.empty()) continue;
    const std::optional<CellKind> first = recordKind(mesh, dimension, 0);
    const std::optional<CellKind> next = recordKind(piece, dimension, 0);
    if (first && next && cellKind(*first).order != cellKind(*next).order)
      refuse(CellPart::Types,
             "the cells of one dimension of one order (a " + std::string(cellKind(*first).name) +
                 " in the first piece)",
             std::string("a ") + cellKind(*next).name + " in a later piece");
  }
  // Must be taken before the coordinates grow. A mesh of 8 points has 9 nodes, so the base is 8
  // and node 1 of the piece becomes node 9.
  const auto base = static_cast<std::int32_t>(mesh.nodeCount() - 1);
  // Skips the three coordinates of the piece's own placeholder, as the summits below skip its one
  // mark; a second placeholder would shift every node behind it.
  mesh.coordinates.insert(mesh.coordinates.end(), piece.coordinates.begin() + 3,
                          piece.coordinates.end());
  mesh.summits.insert(mesh.summits.end(), piece.summits.begin() + 1, piece.summits.end());
  for (int dimension = 0; dimension <= 3; ++dimension) {
    IdTable& into = mesh.cells(dimension);
    const IdTable& from = piece.cells(dimension);
    // An empty table takes its node count from the first record of the piece, as the collector
    // does from its first cell.
    if (into.empty() && !from.empty()) into = IdTable(static_cast<std::int32_t>(from.length(0)));
    std::int32_t ids[kMaxCellNodes];
    for (std::size_t r = 0; r < from.size(); ++r) {
      const Span<std::int32_t> record = from[r];
      for (std::size_t k = 0; k < record.size(); ++k) ids[k] = record[k] + base;
      into.append(ids, record.size());
    }
    const std::vector<std::int32_t>& tags = piece.tags(dimension);
    mesh.tags(dimension).insert(mesh.tags(dimension).end(), tags.begin(), tags.end());
  }
  for (const auto& [kind, count] : piece.skippedCells) mesh.skippedCells[kind] += count;
}

// Gives the position of the chosen array, or of the standard one if none was chosen. A missing
// standard array is normal and gives no index, but a missing array that the user named is refused,
// with the names present in the message.
std::optional<std::size_t> idArrayIndex(
    const std::vector<std::string>& names, const std::optional<std::string>& chosen,
    const char* standard,
    const std::function<void(const std::string& expected, const std::string& found)>& refuse) {
  const std::string wanted = chosen ? *chosen : standard;
  // With duplicate names the first one counts.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == wanted) return i;
  }
  if (!chosen) return std::nullopt;
  std::string present;
  for (const std::string& name : names) present += (present.empty() ? "\"" : ", \"") + name + "\"";
  refuse("a cell data array named \"" + wanted + "\" (the file has " +
             (present.empty() ? std::string("none") : present) + ")",
         "no such array");
  return std::nullopt;
}

// Returns null for a number that is not in the table, which meshOfCells() uses to tell undefined
// types from unsupported ones. The names are literals, so the pointer stays valid.
const char* cellKindName(std::int64_t type) {
  for (const VtkTypeName& known : kVtkTypeNames) {
    if (known.type == type) return known.name;
  }
  return nullptr;
}

}  // namespace meshprobe::vtk
