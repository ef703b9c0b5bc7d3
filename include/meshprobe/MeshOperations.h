#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "meshprobe/Mesh.h"
#include "meshprobe/ProgressHook.h"

class MeshLoader;

namespace meshprobe {

// The queries, adjacency, midpoint insertion and geometry of MeshLoader on the compact mesh,
// with the same results: the same ids in the same order, the same bits.

// Ids of the elements (boundary elements) that match, in table order, as the store's queries.
std::vector<std::int32_t> elementsByMaterial(const Mesh& mesh, std::int32_t material);
std::vector<std::int32_t> elementsByNodes(const Mesh& mesh, std::int32_t a, std::int32_t b,
                                          std::int32_t c);
// The elements that have an edge from a to b. Every two ids of a tetrahedron count, as the
// store's Get_FE_by_edge counts them (after refine its midpoints too, and a = b asks for the
// tetrahedra that hold a), and so do those of the store's records and of records of no kind;
// a cell of any other kind (hexahedron, prism, pyramid, linear or quadratic) matches when a and
// b are the two corners at the ends of one of its edges (CellKinds.h), so that a hexahedron's
// face and body diagonals are no edges.
std::vector<std::int32_t> elementsByEdge(const Mesh& mesh, std::int32_t a, std::int32_t b);
std::vector<std::int32_t> boundaryByBorder(const Mesh& mesh, std::int32_t border);
// The distinct node ids of the border's boundary elements, ascending.
std::vector<std::int32_t> nodesByBorder(const Mesh& mesh, std::int32_t border);

// Get_neighbors as CSR arrays: the neighbours of node k, ascending, are
// ids[offsets[k] .. offsets[k + 1]), for k from 0 to nodeCount() (one entry more than the node
// table, as Get_neighbors). Throws std::out_of_range as Get_neighbors does.
struct Adjacency {
  std::vector<std::int64_t> offsets;
  std::vector<std::int32_t> ids;
};
Adjacency neighbours(const Mesh& mesh);

// Insertion: one midpoint node per distinct edge of the elements, then of the boundary elements,
// numbered and placed as Insertion numbers and places them; each record gets its midpoint ids
// appended in the edge order of get_edges. Throws std::out_of_range, changing nothing, for a node
// id that is not a node, and std::length_error, changing nothing, for records of a uniform table
// whose refined width would not fit an int32 (more than 65535 ids); a table without records
// keeps its width then.
//
// Cells of every other linear kind become their quadratic forms as gmsh's -order 2 makes them
// (hexahedron 27, prism 18, pyramid 14, quadrangle 9, line 3 nodes): edge midpoints, quadrangle
// centres and hexahedron centres shared by every cell that has them. A mesh whose records are
// read by their node count (MSH, TetGen, meshio) and that has quadratic cells is refused
// (std::invalid_argument) before anything changes; refining a second time is refused.
// `progress` is told the records refined, counted once for each pass over them; a hook that
// throws stops refine, the mesh as it was.
void refine(Mesh& mesh, const ProgressHook& progress = {});
// The refusal of refine for a mesh with quadratic cells, under either rule of CellKindRule:
// what meshtool and the Python module ask before they refine.
void requireLinearCells(const Mesh& mesh);

// The signed volume of element `element` (its first four ids), the same bits as
// MeshLoader::volume; and of every element. Throws std::invalid_argument for fewer than four
// ids and std::out_of_range for an id that is not a node or an element not in the table.
double volume(const Mesh& mesh, std::size_t element);
std::vector<double> volumes(const Mesh& mesh);
// The volume of the element by the right-hand rule of gmsh and VTK, det(p1 - p0, p2 - p0,
// p3 - p0) / 6 of its first four nodes: positive for the elements that they call positive, and
// of the opposite sign to volume(). info, check and quality go by this one. Throws as volume().
double rightHandVolume(const Mesh& mesh, std::size_t element);
// is_small of the element, with the edge list that get_edges makes from its ids as they stand
// (for an element of a loaded mesh, the list that Insertion gives it); and of every element (1
// where flat). Throws as is_small does, and std::out_of_range for an element not in the table.
// flatElements gives 0 for an element that names one node twice, which is_small refuses.
bool isFlat(const Mesh& mesh, std::size_t element);
std::vector<std::uint8_t> flatElements(const Mesh& mesh);

// Whether the ids name one node twice.
bool repeatsANode(Span<std::int32_t> ids);

// Both ways between the store and the compact mesh, losing nothing either holds (a record's
// edge list, which the compact mesh does not keep, aside). Record k of a table, and node row k,
// stand for the store's record and node at position k, whose ids a load makes k. A table of the
// store without records becomes one of width 4 (elements) or dim (boundary); toStore's store
// has dim = the boundary table's width (-1 for records of differing lengths), and refuses
// LoadMesh (std::logic_error). Every operation on a Mesh throws std::invalid_argument for tables
// that disagree in size (coordinates for other than summits.size() rows, a tag count other than
// the record count).
Mesh toMesh(MeshLoader& store);
std::unique_ptr<MeshLoader> toStore(const Mesh& mesh);

}  // namespace meshprobe
