#include "formats/vtk/VtkCells.h"

#include <cmath>
#include <limits>
#include <string>

#include "formats/NodeOrders.h"

namespace meshprobe::vtk {
namespace {

struct CellKind {
  std::int64_t type;
  const char* name;
};

// VTK's cell types (vtkCellType.h), named as the MSH reader names the same shapes where there is
// one, by VTK's own name otherwise.
constexpr CellKind kCellKinds[] = {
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

std::uint8_t typeOf(int width, bool tetrahedron) {
  if (tetrahedron) return width == 4 ? kTetrahedron : kQuadraticTetrahedron;
  return width == 3 ? kTriangle : kQuadraticTriangle;
}

void addCells(GridCells& cells, const IdTable& table, int width, bool tetrahedra) {
  const NodeOrder& order = nodeOrder(NodeOrdering::Vtk, width);
  const std::uint8_t type = typeOf(width, tetrahedra);
  std::int32_t ids[10];
  for (std::size_t r = 0; r < table.size(); ++r) {
    toFileOrder(order, table[r].data(), ids);
    for (int k = 0; k < width; ++k) cells.connectivity.push_back(ids[k] - 1);
    cells.offsets.push_back(static_cast<std::int64_t>(cells.connectivity.size()));
    cells.types.push_back(type);
  }
}

// One table of the mesh (tetrahedra or triangles) as the cells come, in the store's order.
class RecordCollector {
 public:
  RecordCollector(const char* kind, std::int64_t linear, std::int64_t quadratic, int linearWidth,
                  int quadraticWidth)
      : kind_(kind),
        linear_(linear),
        quadratic_(quadratic),
        linearWidth_(linearWidth),
        quadraticWidth_(quadraticWidth) {}

  bool takes(std::int64_t type) const { return type == linear_ || type == quadratic_; }

  void add(std::int64_t type, const std::int64_t* points, std::size_t count, std::int32_t id,
           std::size_t cell, const Refusal& refuse) {
    const int width = type == linear_ ? linearWidth_ : quadraticWidth_;
    if (count != static_cast<std::size_t>(width))
      refuse(CellPart::Offsets,
             std::to_string(width) + " points for the " + cellKindName(type) + " of cell " +
                 std::to_string(cell),
             std::to_string(count));
    if (width_ == 0) {
      width_ = width;
      order_ = &nodeOrder(NodeOrdering::Vtk, width);
      table_ = IdTable(width);
    } else if (width_ != width) {
      refuse(CellPart::Types,
             std::string("all ") + kind_ + " of one order (" + std::to_string(width_) +
                 " nodes, as the first)",
             std::string("a ") + cellKindName(type) + " in cell " + std::to_string(cell));
    }
    std::int32_t file[10];
    std::int32_t store[10];
    for (int k = 0; k < width; ++k) file[k] = static_cast<std::int32_t>(points[k] + 1);
    toStoreOrder(*order_, file, store);
    table_.append(store, static_cast<std::size_t>(width));
    ids_.push_back(id);
  }

  void finish(IdTable& table, std::vector<std::int32_t>& ids) {
    if (width_ != 0) table = std::move(table_);
    ids = std::move(ids_);
  }

 private:
  const char* kind_;
  std::int64_t linear_;
  std::int64_t quadratic_;
  int linearWidth_;
  int quadraticWidth_;
  int width_ = 0;
  const NodeOrder* order_ = nullptr;
  IdTable table_;
  std::vector<std::int32_t> ids_;
};

void checkOffsets(const CellTables& tables, const Refusal& refuse) {
  const std::vector<std::int64_t>& offsets = tables.offsets;
  if (offsets.empty() || offsets.front() != 0)
    refuse(CellPart::Offsets, "offsets that start at 0",
           offsets.empty() ? "none" : std::to_string(offsets.front()));
  for (std::size_t c = 1; c < offsets.size(); ++c) {
    if (offsets[c] < offsets[c - 1])
      refuse(CellPart::Offsets,
             "offsets that do not fall (cell " + std::to_string(c - 1) + " ends at " +
                 std::to_string(offsets[c]) + ")",
             "a start at " + std::to_string(offsets[c - 1]));
  }
  const auto size = static_cast<std::int64_t>(tables.connectivity.size());
  if (offsets.back() != size)
    refuse(CellPart::Offsets,
           "a last offset equal to the " + std::to_string(size) + " entries of the connectivity",
           std::to_string(offsets.back()));
  const std::size_t cells = offsets.size() - 1;
  if (tables.types.size() != cells)
    refuse(CellPart::Types, "one type per cell (" + std::to_string(cells) + ")",
           std::to_string(tables.types.size()));
  if (!tables.materials.empty() && tables.materials.size() != cells)
    refuse(CellPart::Materials, "one material id per cell (" + std::to_string(cells) + ")",
           std::to_string(tables.materials.size()));
  if (!tables.borders.empty() && tables.borders.size() != cells)
    refuse(CellPart::Borders, "one border id per cell (" + std::to_string(cells) + ")",
           std::to_string(tables.borders.size()));
}

void checkPoints(const CellTables& tables, const Refusal& refuse) {
  const auto points = static_cast<std::int64_t>(tables.points.size() / 3);
  for (std::size_t i = 0; i < tables.connectivity.size(); ++i) {
    const std::int64_t point = tables.connectivity[i];
    if (point < 0 || point >= points)
      refuse(CellPart::Connectivity,
             "a point index from 0 to " + std::to_string(points - 1) + " at entry " +
                 std::to_string(i),
             std::to_string(point));
  }
}

std::int32_t idOf(const std::vector<std::int64_t>& ids, std::size_t cell, CellPart part,
                  const Refusal& refuse) {
  if (ids.empty()) return 0;
  const std::int64_t id = ids[cell];
  if (id < std::numeric_limits<std::int32_t>::min() ||
      id > std::numeric_limits<std::int32_t>::max())
    refuse(part, "an id of 32 bits for cell " + std::to_string(cell), std::to_string(id));
  return static_cast<std::int32_t>(id);
}

}  // namespace

GridCells gridCellsOf(const Mesh& mesh, const CellLayout& layout, bool boundary) {
  const std::size_t boundaryCells = boundary ? mesh.boundary.size() : 0;
  const std::size_t cells = mesh.elements.size() + boundaryCells;
  GridCells grid;
  grid.connectivity.reserve(mesh.elements.ids().size() +
                            boundaryCells * static_cast<std::size_t>(layout.boundaryWidth));
  grid.offsets.reserve(cells);
  grid.types.reserve(cells);
  addCells(grid, mesh.elements, layout.elementWidth, true);
  grid.materials = mesh.materials;
  grid.borders.assign(mesh.elements.size(), 0);
  if (boundaryCells == 0) return grid;
  addCells(grid, mesh.boundary, layout.boundaryWidth, false);
  grid.materials.resize(cells, 0);
  grid.borders.insert(grid.borders.end(), mesh.borders.begin(), mesh.borders.end());
  return grid;
}

Mesh meshOfCells(const CellTables& tables, const Refusal& refuse) {
  checkOffsets(tables, refuse);
  checkPoints(tables, refuse);
  const std::size_t pointCount = tables.points.size() / 3;
  if (pointCount > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - 1))
    refuse(CellPart::Connectivity, "at most 2147483646 points", std::to_string(pointCount));
  Mesh mesh;
  mesh.coordinates.insert(mesh.coordinates.end(), tables.points.begin(), tables.points.end());
  RecordCollector tetrahedra("tetrahedra", kTetrahedron, kQuadraticTetrahedron, 4, 10);
  RecordCollector triangles("triangles", kTriangle, kQuadraticTriangle, 3, 6);
  for (std::size_t cell = 0; cell < tables.types.size(); ++cell) {
    const std::int64_t type = tables.types[cell];
    const std::int64_t* points = tables.connectivity.data() + tables.offsets[cell];
    const auto count = static_cast<std::size_t>(tables.offsets[cell + 1] - tables.offsets[cell]);
    if (tetrahedra.takes(type)) {
      tetrahedra.add(type, points, count, idOf(tables.materials, cell, CellPart::Materials, refuse),
                     cell, refuse);
    } else if (triangles.takes(type)) {
      triangles.add(type, points, count, idOf(tables.borders, cell, CellPart::Borders, refuse),
                    cell, refuse);
    } else if (const char* name = cellKindName(type)) {
      ++mesh.skippedCells[name];
    } else {
      refuse(CellPart::Types, "a cell type that VTK defines for cell " + std::to_string(cell),
             std::to_string(type));
    }
  }
  tetrahedra.finish(mesh.elements, mesh.materials);
  triangles.finish(mesh.boundary, mesh.borders);
  mesh.summits.assign(pointCount + 1, 0);
  markSummits(mesh);
  return mesh;
}

void appendPiece(Mesh& mesh, const Mesh& piece, const Refusal& refuse) {
  const auto sameOrder = [&](const IdTable& into, const IdTable& from, const char* kind) {
    if (into.empty() || from.empty() || into.width() == from.width()) return;
    refuse(CellPart::Types,
           std::string("all ") + kind + " of one order (" + std::to_string(into.width()) +
               " nodes, as in the first piece)",
           std::to_string(from.width()) + " nodes in a later piece");
  };
  sameOrder(mesh.elements, piece.elements, "tetrahedra");
  sameOrder(mesh.boundary, piece.boundary, "triangles");
  const auto base = static_cast<std::int32_t>(mesh.nodeCount() - 1);
  mesh.coordinates.insert(mesh.coordinates.end(), piece.coordinates.begin() + 3,
                          piece.coordinates.end());
  mesh.summits.insert(mesh.summits.end(), piece.summits.begin() + 1, piece.summits.end());
  const auto appendTable = [base](IdTable& into, const IdTable& from) {
    if (into.empty() && !from.empty()) into = IdTable(from.width());
    std::int32_t ids[10];
    for (std::size_t r = 0; r < from.size(); ++r) {
      const Span<std::int32_t> record = from[r];
      for (std::size_t k = 0; k < record.size(); ++k) ids[k] = record[k] + base;
      into.append(ids, record.size());
    }
  };
  appendTable(mesh.elements, piece.elements);
  appendTable(mesh.boundary, piece.boundary);
  mesh.materials.insert(mesh.materials.end(), piece.materials.begin(), piece.materials.end());
  mesh.borders.insert(mesh.borders.end(), piece.borders.begin(), piece.borders.end());
  for (const auto& [kind, count] : piece.skippedCells) mesh.skippedCells[kind] += count;
}

std::optional<std::size_t> idArrayIndex(
    const std::vector<std::string>& names, const std::optional<std::string>& chosen,
    const char* standard,
    const std::function<void(const std::string& expected, const std::string& found)>& refuse) {
  const std::string wanted = chosen ? *chosen : standard;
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

const char* cellKindName(std::int64_t type) {
  for (const CellKind& kind : kCellKinds) {
    if (kind.type == type) return kind.name;
  }
  return nullptr;
}

}  // namespace meshprobe::vtk
