// Cells of every kind as NumPy arrays, in meshio's node order (VTK's), and a mesh made of them.

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "Arrays.h"
#include "Bindings.h"
#include "meshprobe/CellKinds.h"

namespace py = pybind11;

namespace meshprobe::python {

namespace {

using Ids = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;
using Tags = py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>;
using Block = std::tuple<std::string, std::string, int, py::array, py::array>;

// meshio's order is VTK's; the 14-node pyramid, which VTK lacks, keeps gmsh's. Node i of a
// meshio cell is node fromMeshio(kind)[i] of ours.
const std::array<std::uint8_t, kMaxCellNodes>& fromMeshio(const CellKindInfo& kind) {
  // The choice rests on vtkType alone: a kind with vtkType 0 has no VTK order to use.
  return kind.vtkType != 0 ? kind.fromVtk : kind.fromGmsh;
}
// Gathers: position i of the output is looked up through the order. With an order starting 0, 2,
// 1, a record 7, 8, 9 comes out as 7, 9, 8. The two buffers must not overlap, since entries are
// read after others have been written.
void toMeshioOrder(const CellKindInfo& kind, const std::int32_t* ours, std::int32_t* file) {
  for (int i = 0; i < kind.nodes; ++i) file[i] = ours[fromMeshio(kind)[i]];
}
// Scatters through the same order, so it undoes toMeshioOrder exactly. Each position of `ours` is
// filled only because an order names every position below kind.nodes once.
void fromMeshioOrder(const CellKindInfo& kind, const std::int32_t* file, std::int32_t* ours) {
  for (int i = 0; i < kind.nodes; ++i) ours[fromMeshio(kind)[i]] = file[i];
}

// Indexed by dimension, so the entries must stay in the order 0 to 3.
constexpr const char* kRecords[] = {"vertex", "line", "boundary element", "element"};

// Runs of one kind in each table, elements first: (name, meshio name, dimension, point
// indices from 0, tags).
std::vector<Block> blocksOf(const Mesh& mesh) {
  std::vector<Block> blocks;
  for (int dimension = 3; dimension >= 0; --dimension) {
    const std::vector<CellKind> kinds = recordKinds(mesh, dimension);
    const IdTable& table = mesh.cells(dimension);
    const std::vector<std::int32_t>& tags = mesh.tags(dimension);
    // The header has no increment: the body moves `first` to the end of the run it has just
    // emitted. Kinds that alternate give several blocks, so tetra, tetra, wedge, tetra makes
    // three, and record order survives. An empty table gives none.
    for (std::size_t first = 0; first < kinds.size();) {
      std::size_t last = first;
      while (last < kinds.size() && kinds[last] == kinds[first]) ++last;
      const CellKindInfo& kind = cellKind(kinds[first]);
      std::vector<std::int64_t> ids;
      ids.reserve((last - first) * static_cast<std::size_t>(kind.nodes));
      std::int32_t file[kMaxCellNodes];
      for (std::size_t r = first; r < last; ++r) {
        for (const std::int32_t id : table[r]) {
          // Checked before the ids are shifted to indices: the placeholder id 0 would otherwise
          // leave here as point index -1.
          if (!isNodeId(mesh, id))
            throw std::invalid_argument(std::string(kRecords[dimension]) + " " + std::to_string(r) +
                                        ": node id " + std::to_string(id) +
                                        " is no meshio point (meshio's points are node ids 1 to " +
                                        std::to_string(mesh.nodeCount() - 1) + ")");
        }
        toMeshioOrder(kind, table[r].data(), file);
        // Node 0 is the placeholder and is no meshio point, so node id 1 becomes point 0.
        for (int k = 0; k < kind.nodes; ++k) ids.push_back(file[k] - 1);
      }
      // The ids are gathered flat and then given their rows: two cells of four nodes are 8 ids,
      // reshaped to (2, 4).
      const py::array rows = adopt(std::move(ids))
                                 .reshape({static_cast<py::ssize_t>(last - first),
                                           static_cast<py::ssize_t>(kind.nodes)});
      // The tags are cut with the same first and last as the records, which relies on the table
      // having one tag per record.
      blocks.emplace_back(
          kind.name, kind.meshioName, dimension, rows,
          adopt(std::vector<std::int32_t>(tags.begin() + first, tags.begin() + last)));
      first = last;
    }
  }
  return blocks;
}

using Points = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The way back from blocksOf. Blocks of one dimension are appended to the same table in the order
// given, so a table may be spread over several blocks. The mesh is local until the end, so a block
// that is refused leaves nothing behind.
MeshHandle meshOfBlocks(const Points& points,
                        const std::vector<std::tuple<std::string, Ids, Tags>>& blocks,
                        const std::vector<std::tuple<int, int, std::string>>& physicalNames,
                        const std::map<std::string, std::int64_t>& skippedCells) {
  if (points.ndim() != 2 || points.shape(1) != 3)
    throw std::invalid_argument("points: expected shape (points, 3)");
  Mesh mesh;
  const auto rows = static_cast<std::int64_t>(points.shape(0));
  // The placeholder node's coordinates come first, so that point 0 lands at node id 1, matching
  // the shift that blocksOf makes.
  mesh.coordinates.assign(3, 0.0);
  mesh.coordinates.insert(mesh.coordinates.end(), points.data(), points.data() + 3 * rows);
  bool first[4] = {true, true, true, true};
  OneOrderPerTable orders[4] = {OneOrderPerTable(0), OneOrderPerTable(1), OneOrderPerTable(2),
                                OneOrderPerTable(3)};
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const auto& [name, ids, tags] = blocks[b];
    const std::optional<CellKind> found = cellKindFromMeshio(name);
    if (!found)
      throw std::invalid_argument("cell block " + std::to_string(b) + ": no cell kind \"" + name +
                                  "\" (expected a meshio name such as tetra, hexahedron, wedge)");
    const CellKindInfo& kind = cellKind(*found);
    // Must precede the row loop and the tag copy, which trust these sizes. The ndim tests come
    // first in each pair, because shape(1) exists only for a two-dimensional array.
    if (ids.ndim() != 2 || ids.shape(1) != kind.nodes || tags.ndim() != 1 ||
        tags.shape(0) != ids.shape(0))
      throw std::invalid_argument("cell block " + std::to_string(b) + " (" + name +
                                  "): expected ids of shape (cells, " + std::to_string(kind.nodes) +
                                  ") and one tag per cell");
    IdTable& table = mesh.cells(kind.dimension);
    // Only the first block of a dimension replaces the table; doing so again would drop the
    // records of earlier blocks.
    if (first[kind.dimension]) table = IdTable(kind.nodes);
    first[kind.dimension] = false;
    if (const std::optional<std::string> expected = orders[kind.dimension].refusal(kind))
      throw std::invalid_argument("cell block " + std::to_string(b) + " (" + name + "): expected " +
                                  *expected + ", found a " + kind.name);
    std::int32_t file[kMaxCellNodes];
    std::int32_t ours[kMaxCellNodes];
    for (py::ssize_t r = 0; r < ids.shape(0); ++r) {
      for (int k = 0; k < kind.nodes; ++k) {
        // Kept at 64 bits until it has been checked against the points, so a huge index is
        // reported as given instead of wrapping to a valid one.
        const std::int64_t index = ids.at(r, k);
        file[k] = nodeIdOfPoint(index, 0, rows);
        // Id 0 is the placeholder, which no point can have, so it serves as the sign of a bad
        // index.
        if (file[k] == 0)
          throw std::invalid_argument("cell block " + std::to_string(b) + " (" + name +
                                      "): point index " + std::to_string(index) +
                                      " is not a point (" + pointIndices(0, rows) + ")");
      }
      fromMeshioOrder(kind, file, ours);
      table.append(ours, static_cast<std::size_t>(kind.nodes));
    }
    // One tag is added per record just appended, so tags and records stay aligned across blocks.
    std::vector<std::int32_t>& kept = mesh.tags(kind.dimension);
    kept.insert(kept.end(), tags.data(), tags.data() + tags.shape(0));
  }
  for (const auto& [dimension, tag, name] : physicalNames)
    mesh.physicalNames.push_back({dimension, tag, name});
  mesh.skippedCells = skippedCells;
  // Left until every block is in, so that it sees the finished tables.
  markSummits(mesh);
  return MeshHandle(std::move(mesh));
}

}  // namespace

void bindCellBlocks(py::module_& module, MeshClass& mesh) {
  module.def(
      "cell_kinds",
      [] {
        std::vector<std::tuple<std::string, int, int>> kinds;
        for (const CellKindInfo& kind : cellKinds())
          kinds.emplace_back(kind.meshioName, kind.dimension, kind.nodes);
        return kinds;
      },
      "The cell kinds that a Mesh holds: (meshio cell type, dimension, nodes).");
  module.def(
      "meshio_node_order",
      [](const std::string& name) {
        const std::optional<CellKind> found = cellKindFromMeshio(name);
        // Raised as ValueError in Python; pybind11 turns the std::invalid_argument thrown by the
        // functions above into the same type.
        if (!found) throw py::value_error("no cell kind \"" + name + "\"");
        const CellKindInfo& kind = cellKind(*found);
        // The order array has room for the largest kind, so it is cut to the entries this kind
        // uses.
        return std::vector<int>(fromMeshio(kind).begin(), fromMeshio(kind).begin() + kind.nodes);
      },
      py::arg("name"),
      "Where each node of a meshio cell of type `name` stands in ours: node i of meshio's\n"
      "cell is node order[i] of our record. Raises ValueError for a type that no kind has.");
  mesh.def(
      "cell_blocks", [](const MeshHandle& handle) { return blocksOf(handle.tables()); },
      "The cells of every kind, each table (elements, boundary elements, lines, vertices) in\n"
      "runs of one kind: a list of (kind, meshio cell type, dimension, point indices from 0\n"
      "in meshio's node order (VTK's) as an int64 array (cells, nodes), tags as an int32\n"
      "array). Raises ValueError for a record whose number of ids no kind has.");
  // pybind11 converts the defaults to Python objects when this line runs, at module
  // initialisation, not at each call.
  mesh.def_static("from_cell_blocks", &meshOfBlocks, py::arg("points"), py::arg("blocks"),
                  py::arg("physical_names") = std::vector<std::tuple<int, int, std::string>>(),
                  py::arg("skipped_cells") = std::map<std::string, std::int64_t>(),
                  "A mesh of `points` (points, 3) and `blocks` of (meshio cell type, point\n"
                  "indices from 0 in meshio's order, tags): 3-D cells become elements, 2-D ones\n"
                  "boundary elements, lines and vertices are kept with their tags.");
}

}  // namespace meshprobe::python
