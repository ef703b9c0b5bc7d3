// The operations of the compact mesh as methods of Mesh: queries, adjacency, refinement and
// geometry, with results handed to NumPy without a copy.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Arrays.h"
#include "Bindings.h"
#include "ProgressRelay.h"
#include "meshprobe/MeshOperations.h"

namespace py = pybind11;

namespace meshprobe::python {

namespace {

// The lookups keep the interpreter's lock for their whole run; only neighbours lets it go while it
// computes, and so has to hold the tables through share().
void bindQueries(MeshClass& mesh) {
  mesh.def(
      "elements_by_material",
      [](const MeshHandle& handle, std::int32_t material) {
        return adopt(elementsByMaterial(handle.tables(), material));
      },
      py::arg("material"),
      "The ids of the elements of material `material`, in table order (int32 array).");
  mesh.def(
      "elements_by_nodes",
      [](const MeshHandle& handle, std::int32_t a, std::int32_t b, std::int32_t c) {
        // Ids are checked in argument order before the search begins, so with several bad ids the
        // error is about the first of them.
        for (const std::int32_t id : {a, b, c}) requireNodeId(handle.tables(), id);
        return adopt(elementsByNodes(handle.tables(), a, b, c));
      },
      py::arg("a"), py::arg("b"), py::arg("c"),
      "The ids of the elements whose node ids include a, b and c, in table order (int32\n"
      "array). A repeated id asks only for the distinct ones. Raises IndexError for an id that\n"
      "is not a node.");
  mesh.def(
      "elements_by_edge",
      [](const MeshHandle& handle, std::int32_t a, std::int32_t b) {
        // Each end is tested on its own, so a equal to b passes this check.
        for (const std::int32_t id : {a, b}) requireNodeId(handle.tables(), id);
        return adopt(elementsByEdge(handle.tables(), a, b));
      },
      py::arg("a"), py::arg("b"),
      "The ids of the elements that have an edge from a to b, in table order (int32 array):\n"
      "any two node ids of a tetrahedron, as the store counts them; the corners at the ends\n"
      "of one of its edges for a cell of another kind, so that a hexahedron's diagonals are\n"
      "no edges. Raises IndexError for an id that is not a node.");
  mesh.def(
      "boundary_by_border",
      [](const MeshHandle& handle, std::int32_t border) {
        return adopt(boundaryByBorder(handle.tables(), border));
      },
      py::arg("border"),
      "The ids of the boundary elements of border `border`, in table order (int32 array).");
  mesh.def(
      "nodes_by_border",
      [](const MeshHandle& handle, std::int32_t border) {
        return adopt(nodesByBorder(handle.tables(), border));
      },
      py::arg("border"),
      "The distinct node ids of the boundary elements of border `border`, ascending (int32\n"
      "array).");
  mesh.def(
      "neighbours",
      [](const MeshHandle& handle) {
        // A holder of its own, not a reference from tables(): while the lock is released another
        // thread may refine the same Mesh, and the raised count makes forChange() give that thread
        // a copy instead of changing the tables being read here.
        const std::shared_ptr<const Mesh> tables = handle.share();
        Adjacency adjacency;
        {
          // The inner block ends the release before adopt() makes Python objects. The shared
          // pointer, declared outside it, is dropped with the lock held again, as the holder count
          // in MeshHandle requires.
          const py::gil_scoped_release unlocked;
          adjacency = meshprobe::neighbours(*tables);
        }
        // The two moves empty different members, so their order of evaluation does not matter.
        return py::make_tuple(adopt(std::move(adjacency.offsets)), adopt(std::move(adjacency.ids)));
      },
      "The nodes that share an element with each node, as CSR arrays (offsets, ids): the\n"
      "neighbours of node k, ascending, are ids[offsets[k]:offsets[k + 1]], for k from 0 to\n"
      "len(points) (one entry more than the node rows, as Get_neighbors has; offsets has\n"
      "len(points) + 2 values). Raises IndexError when an element names an id that is not a\n"
      "node.");
}

void bindGeometry(MeshClass& mesh) {
  // The help text is joined at run time to include kProgressDoc. The temporary string lives until
  // def returns, and pybind11 keeps its own copy of the text.
  mesh.def(
      "refine",
      [](MeshHandle& handle, const py::object& progress) {
        // Comes before forChange(), so a mesh refused here is neither copied nor changed.
        meshprobe::requireLinearCells(handle.tables());
        // Built on the calling thread, whose id it records, and before any change, so a progress
        // argument that cannot be called leaves the mesh as it was. It has to outlive the hook,
        // which points back to it.
        ProgressRelay relay(progress);
        const ProgressHook hook = relay.hook();
        // forChange() runs with the lock still held, which its holder count relies on. If the
        // callable raises, run() replaces the exception that stopped the refinement with the
        // callable's own.
        relay.run([&] { meshprobe::refine(handle.forChange(), hook); });
      },
      py::kw_only(), py::arg("progress") = py::none(),
      (std::string(
           "Gives every distinct edge of the elements, then of the boundary elements, one "
           "midpoint\n"
           "node and appends each record's midpoint ids in its edge order: a tetrahedron a, b, c, "
           "d\n"
           "becomes a, b, c, d, m(a,b), m(a,c), m(a,d), m(b,c), m(b,d), m(c,d); a triangle a, b, "
           "c\n"
           "becomes a, b, c, m(a,b), m(a,c), m(b,c). The new node ids follow the existing ones.\n"
           "Changes this mesh; raises IndexError, changing nothing, for an id that is not a "
           "node.\n") +
       std::string(kProgressDoc) + "The records refined are counted once for each pass over them.")
          .c_str());
  mesh.def(
      "volumes",
      [](const MeshHandle& handle) {
        // Keeps the tables alive and unchanged during the unlocked computation, as in neighbours.
        const std::shared_ptr<const Mesh> tables = handle.share();
        // Declared outside the unlocked block so that the values outlast it and can be moved into
        // an array once the lock is back.
        std::vector<double> result;
        {
          const py::gil_scoped_release unlocked;
          result = meshprobe::volumes(*tables);
        }
        return adopt(std::move(result));
      },
      "The signed volume of every element's tetrahedron (its first four node ids), float64:\n"
      "positive when the first three corners minus the fourth form a right-handed triple.\n"
      "Raises ValueError for an element of fewer than four ids, IndexError for an id that is\n"
      "not a node.");
  mesh.def(
      "flat",
      [](const MeshHandle& handle) {
        // The dtype is passed explicitly so that NumPy treats the values as True and False, and
        // the array selects elements as a mask instead of being read as indices.
        return adopt(flatElements(handle.tables()), py::dtype::of<bool>());
      },
      "True for every element whose two faces at its shortest edge's ends, through the other\n"
      "two corners, meet at less than 30 degrees (a flat, sliver-like element), bool array.");
}

}  // namespace

// Both calls add methods to the same class under distinct names, so their order does not matter.
void bindOperations(MeshClass& mesh) {
  bindQueries(mesh);
  bindGeometry(mesh);
}

}  // namespace meshprobe::python
