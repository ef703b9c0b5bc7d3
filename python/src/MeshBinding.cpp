// The Python class Mesh: the compact mesh's tables as NumPy views, and its operations.

#include <pybind11/stl.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "Arrays.h"
#include "Bindings.h"
#include "meshprobe/CellKinds.h"
#include "meshprobe/HeldCells.h"

namespace py = pybind11;

namespace meshprobe::python {

namespace {

// Exposes a mesh's tables to Python as properties of the class Mesh, mostly as NumPy views that
// copy nothing. A getter passes viewOf the shared pointer from the handle along with the data
// pointer, so an array can outlive the Mesh object it came from. Record tables have two forms:
// with one common length they show as a 2-D array, otherwise only as flat ids with offsets.
// bindMesh creates the class and returns it, so that the other binding functions can add their
// methods to the same object.
const char* const kMeshDoc = R"(An unstructured tetrahedral mesh held in flat tables.

Node id k is row k of `points` and `summits`; row 0 is the placeholder node (0, 0, 0) that no file
lists, so that an id indexes its row. Element (boundary element) k is row k of `elements` and
`materials` (`boundary` and `borders`); ids count from 0 in file order.

The tables are read-only NumPy views of the mesh's own memory: reading them copies nothing, and
an array keeps the tables it views alive. `refine()` changes the mesh; arrays taken before it
keep showing the tables as they were.

Mesh(points, elements, materials, boundary=None, borders=None) builds a mesh from arrays (see
`__init__`); `meshprobe.read` loads one from a file, `meshprobe.from_meshio` converts a
`meshio.Mesh`.)";

// NumPy shapes are signed while the tables count in std::size_t. The explicit cast is needed
// because the shapes are written in braces, where C++ refuses a narrowing conversion.
py::ssize_t sizeOf(std::size_t count) {
  return static_cast<py::ssize_t>(count);
}

// Guards the (nodeCount, 3) view of points, which would otherwise read past the end of a short
// vector: 5 node rows need 15 coordinates. The module's exception translator turns the logic_error
// into a ValueError.
void requireConsistentNodes(const Mesh& mesh) {
  if (mesh.coordinates.size() != 3 * mesh.nodeCount())
    throw std::logic_error("Mesh: the coordinates do not hold three values per node");
}

// The ids of a table whose records all have one length, as (records, width) rows. A table of
// several kinds has none: its rows are refused rather than padded (a pad id would index a
// point) or given as a list (the property's type would change with the file), and the message
// names what holds them.
py::array recordRows(const std::shared_ptr<const Mesh>& owner, int dimension,
                     const std::string& name, const std::string& singular) {
  const IdTable& table = owner->cells(dimension);
  // The ids already lie record after record, so the flat vector can be viewed as rows: 10 records
  // of width 4 are 40 ids seen as shape (10, 4).
  if (table.uniform())
    return viewOf(owner, table.ids().data(), {sizeOf(table.size()), sizeOf(table.width())});
  const std::string instead = "use " + singular + "_offsets and " + singular + "_ids instead";
  const KindCounts counts = countKinds(*owner, dimension);
  std::vector<CellCount> kinds;
  for (const CellKindInfo& kind : cellKinds()) {
    // Keeps only the kinds that occur, so that the message lists what this table holds and
    // kinds.size() tells whether it is a real mixture.
    if (counts.of(kind.kind) > 0) kinds.push_back({kind.kind, counts.of(kind.kind)});
  }
  // cell_blocks() is suggested only when every record has a known kind and there are at least two
  // kinds, such as tetrahedra and prisms. Any other uneven table gets the message below, which
  // names just the offsets and ids.
  if (counts.other == 0 && kinds.size() > 1) {
    throw std::invalid_argument(name + ": the table mixes " + describeCounts(kinds) +
                                ", which make no 2-D array: cell_blocks() gives an array per " +
                                "kind; or " + instead);
  }
  throw std::invalid_argument(name + ": the records differ in length, so they make no 2-D " +
                              "array; " + instead);
}

// Offsets number one more than the records, the last being the end of the ids. A ragged table
// stores them, so they are viewed in place; for a uniform one they are computed into a new array,
// 0, 4, 8, 12 for three records of width 4.
py::array recordOffsets(const std::shared_ptr<const Mesh>& owner, const IdTable& table) {
  if (!table.uniform()) return viewOf(owner, table.offsets().data(), {sizeOf(table.size() + 1)});
  return adopt(offsetsOf(table));
}

// Works for uniform and ragged tables alike, since both keep their ids in one flat vector.
py::array recordIds(const std::shared_ptr<const Mesh>& owner, const IdTable& table) {
  return viewOf(owner, table.ids().data(), {sizeOf(table.ids().size())});
}

// Gives "10 elements of 4 nodes" for a uniform table and "10 elements of different lengths" for a
// ragged one.
std::string recordsText(const IdTable& table, const char* what) {
  std::string text = std::to_string(table.size()) + " " + what;
  if (table.uniform()) return text + " of " + std::to_string(table.width()) + " nodes";
  return text + " of different lengths";
}

std::string reprOf(const MeshHandle& handle) {
  const Mesh& mesh = handle.tables();
  // The placeholder row is not counted, so 9 rows print as 8 nodes. The count is unsigned, so the
  // subtraction relies on row 0 being there; meshFromArrays refuses points without it.
  return "<meshprobe.Mesh: " + std::to_string(mesh.nodeCount() - 1) + " nodes, " +
         recordsText(mesh.elements, "elements") + ", " +
         recordsText(mesh.boundary, "boundary elements") + ">";
}

void bindTables(MeshClass& mesh) {
  mesh.def_property_readonly(
      "points",
      [](const MeshHandle& handle) {
        // This reference and the pointer from share() have to mean the same tables, because the
        // array keeps the second alive while it reads the data of the first. No change to the mesh
        // may come between the two calls.
        const Mesh& tables = handle.tables();
        requireConsistentNodes(tables);
        return viewOf(handle.share(), tables.coordinates.data(), {sizeOf(tables.nodeCount()), 3});
      },
      "float64 array (nodes + 1, 3): x, y, z of node id k in row k; row 0 the placeholder node.");
  mesh.def_property_readonly(
      "summits",
      [](const MeshHandle& handle) {
        const Mesh& tables = handle.tables();
        // The dtype is given by hand so that the flags show as bool and not as numbers. That holds
        // only while a flag in the vector is one byte wide and is 0 or 1.
        return viewOf(handle.share(), py::dtype::of<bool>(), tables.summits.data(),
                      {sizeOf(tables.summits.size())});
      },
      "bool array (nodes + 1,): True for every node id that a boundary element names.");
  mesh.def_property(
      "store_records",
      [](const MeshHandle& handle) {
        return handle.tables().kindRule == CellKindRule::StoreRecords;
      },
      [](MeshHandle& handle, bool store) {
        // A copy of the mesh may share these tables, so the setter asks the handle for them
        // through forChange() and not through tables(), which the getters use for reading.
        handle.forChange().kindRule =
            store ? CellKindRule::StoreRecords : CellKindRule::ByNodeCount;
      },
      "True when the records are the store's, as ANEU and NEU files hold them: every element a "
      "tetrahedron and every boundary element a triangle, whatever their number of node ids. "
      "False (a mesh from MSH, TetGen or meshio) when the number of ids tells the kind: 8 in "
      "the element table make a hexahedron.");
  mesh.def_property_readonly(
      "elements",
      [](const MeshHandle& handle) { return recordRows(handle.share(), 3, "elements", "element"); },
      "int32 array (elements, ids per element): the node ids of element k in row k.\n\n"
      "Raises ValueError when the elements differ in length: cell_blocks() gives the cells of\n"
      "a mesh of several kinds (hexahedra and prisms, say) as an array per kind, and\n"
      "element_offsets and element_ids hold any table.");
  mesh.def_property_readonly(
      "materials",
      [](const MeshHandle& handle) {
        const Mesh& tables = handle.tables();
        return viewOf(handle.share(), tables.materials.data(), {sizeOf(tables.materials.size())});
      },
      "int32 array (elements,): the material id of each element.");
  mesh.def_property_readonly(
      "boundary",
      [](const MeshHandle& handle) {
        // The dimension picks the table: 2 is the boundary elements, 3 the elements. The last
        // argument is the stem of the names in the error message, here boundary_offsets and
        // boundary_ids.
        return recordRows(handle.share(), 2, "boundary", "boundary");
      },
      "int32 array (boundary elements, ids per boundary element): the node ids of boundary\n"
      "element k in row k.\n\n"
      "Raises ValueError when the boundary elements differ in length: cell_blocks() gives the\n"
      "cells of a mesh of several kinds (triangles and quadrangles, say) as an array per kind,\n"
      "and boundary_offsets and boundary_ids hold any table.");
  mesh.def_property_readonly(
      "borders",
      [](const MeshHandle& handle) {
        const Mesh& tables = handle.tables();
        return viewOf(handle.share(), tables.borders.data(), {sizeOf(tables.borders.size())});
      },
      "int32 array (boundary elements,): the border id of each boundary element.");
  mesh.def_property_readonly(
      "element_ids",
      [](const MeshHandle& handle) { return recordIds(handle.share(), handle.tables().elements); },
      "int32 array: the node ids of all elements, one after the other.");
  mesh.def_property_readonly(
      "element_offsets",
      [](const MeshHandle& handle) {
        return recordOffsets(handle.share(), handle.tables().elements);
      },
      "int64 array (elements + 1,): element k's ids are\n"
      "element_ids[element_offsets[k]:element_offsets[k + 1]].\n\n"
      "A view when the elements differ in length; computed (a new array) when they do not.");
  mesh.def_property_readonly(
      "boundary_ids",
      [](const MeshHandle& handle) { return recordIds(handle.share(), handle.tables().boundary); },
      "int32 array: the node ids of all boundary elements, one after the other.");
  mesh.def_property_readonly(
      "boundary_offsets",
      [](const MeshHandle& handle) {
        return recordOffsets(handle.share(), handle.tables().boundary);
      },
      "int64 array (boundary elements + 1,): boundary element k's ids are\n"
      "boundary_ids[boundary_offsets[k]:boundary_offsets[k + 1]].\n\n"
      "A view when the boundary elements differ in length; computed (a new array) when they\n"
      "do not.");
  mesh.def_property_readonly(
      "physical_names",
      [](const MeshHandle& handle) {
        // A new list on every read, so a caller who appends to it changes nothing in the mesh.
        py::list names;
        for (const PhysicalName& name : handle.tables().physicalNames)
          names.append(py::make_tuple(name.dimension, name.tag, name.name));
        return names;
      },
      "The names the file gives to groups, as (dimension, tag, name) tuples: dimension 3 names\n"
      "a material id, dimension 2 a border id.");
  // Also a copy: pybind11 converts the map to a new dict each time the property is read.
  mesh.def_property_readonly(
      "skipped_cells", [](const MeshHandle& handle) { return handle.tables().skippedCells; },
      "Cells that the reader skipped, by kind (\"point\", \"line\", ...), with their count.");
}

}  // namespace

// Has to run before the functions that take a MeshClass&, such as bindInputOutput, bindInspection
// and bindMeshConstruction, because they add to the class made here.
MeshClass bindMesh(py::module_& module) {
  MeshClass mesh(module, "Mesh", kMeshDoc);
  bindTables(mesh);
  mesh.def("copy", &MeshHandle::copy,
           "A mesh with the same tables; they are shared until one of the two changes.");
  mesh.def("__copy__", &MeshHandle::copy);
  // The memo that copy.deepcopy passes is accepted but not needed: the tables hold no Python
  // objects, and copies that share tables until one changes behave as separate meshes.
  mesh.def(
      "__deepcopy__", [](const MeshHandle& handle, const py::dict&) { return handle.copy(); },
      py::arg("memo"));
  mesh.def("__repr__", &reprOf);
  return mesh;
}

}  // namespace meshprobe::python
