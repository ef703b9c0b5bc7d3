/*
 * Holds the table of cell kinds and answers questions about a mesh's records from it. Static
 * arrays give each shape's edges, faces and foreign node orders; makeTable joins them into one
 * CellKindInfo per kind, working out the position maps by matching corner sets. The table is built
 * at the first call of cellKinds, and the lookups scan it. The order conversions apply a kind's
 * map in one direction or the other. The last part names the kind of a mesh's records from their
 * dimension and length, and counts or checks them.
 */
#include "meshprobe/CellKinds.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace meshprobe {
namespace {

// A node of a Lagrange cell stands at the centroid of a set of corners (itself, an edge's ends,
// a face's corners, all corners): the set, as a bit per corner, names the node in any order.
using Site = std::uint8_t;

// `c` runs from 0 to 7: a Site has eight bits, just enough for a hexahedron's corners.
constexpr Site corner(int c) {
  return static_cast<Site>(1u << c);
}
constexpr Site edge(int a, int b) {
  return static_cast<Site>(corner(a) | corner(b));
}
// The corners may come in any turn: {0, 3, 2, 1} and {0, 1, 2, 3} both give 15.
constexpr Site face(int a, int b, int c, int d) {
  return static_cast<Site>(corner(a) | corner(b) | corner(c) | corner(d));
}
// The subtraction is done in unsigned int, so eight corners give 256 - 1 = 255, which still fits.
// For four corners the result is 15, the same site as face(0, 1, 2, 3), so a quadrangle's centre
// matches under either name.
constexpr Site body(int corners) {
  return static_cast<Site>((1u << corners) - 1);
}

// The order of each edge list fixes where the edge nodes stand in our cells: edge e has its node
// at position corners + e. Reordering a list renumbers the nodes of the quadratic kinds and
// changes all the maps made from it.
constexpr CellEdge kLineEdges[] = {{0, 1}};
constexpr CellEdge kTriangleEdges[] = {{0, 1}, {0, 2}, {1, 2}};
constexpr CellEdge kQuadrangleEdges[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
constexpr CellEdge kTetrahedronEdges[] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
constexpr CellEdge kHexahedronEdges[] = {{0, 1}, {0, 3}, {0, 4}, {1, 2}, {1, 5}, {2, 3},
                                         {2, 6}, {3, 7}, {4, 5}, {4, 7}, {5, 6}, {6, 7}};
constexpr CellEdge kPrismEdges[] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 4},
                                    {2, 5}, {3, 4}, {3, 5}, {4, 5}};
constexpr CellEdge kPyramidEdges[] = {{0, 1}, {0, 3}, {0, 4}, {1, 2},
                                      {1, 4}, {2, 3}, {2, 4}, {3, 4}};

// A face of three corners leaves the fourth index at 0 as filler, so readers must go by the size.
constexpr CellFace kTriangleFaces[] = {{3, {0, 1, 2, 0}}};
constexpr CellFace kQuadrangleFaces[] = {{4, {0, 1, 2, 3}}};
// In the solids' lists the corners of a face turn so that its right-hand normal points out of a
// cell numbered in the usual way. Another turn would keep the centre's site but flip the normal.
constexpr CellFace kTetrahedronFaces[] = {
    {3, {0, 2, 1, 0}}, {3, {0, 1, 3, 0}}, {3, {0, 3, 2, 0}}, {3, {1, 2, 3, 0}}};
// The quadrangles in the order of their centre nodes, gmsh's.
constexpr CellFace kHexahedronFaces[] = {{4, {0, 3, 2, 1}}, {4, {0, 1, 5, 4}}, {4, {0, 4, 7, 3}},
                                         {4, {1, 2, 6, 5}}, {4, {2, 3, 7, 6}}, {4, {4, 5, 6, 7}}};
constexpr CellFace kPrismFaces[] = {
    {4, {0, 1, 4, 3}}, {4, {0, 3, 5, 2}}, {4, {1, 2, 5, 4}}, {3, {0, 2, 1, 0}}, {3, {3, 4, 5, 0}}};
constexpr CellFace kPyramidFaces[] = {
    {4, {0, 3, 2, 1}}, {3, {0, 1, 4, 0}}, {3, {1, 2, 4, 0}}, {3, {2, 3, 4, 0}}, {3, {3, 0, 4, 0}}};

// The nodes past the corners, in gmsh's and VTK's orders (their documentation, and the
// reference elements that gmsh's getElementProperties and VTK's cells give, which the peer
// test compares with this table).
constexpr Site kGmshLine[] = {edge(0, 1)};
// Our triangle has edge (0, 2) before (1, 2), so the last two nodes of a triangle6 change places:
// the map is 0, 1, 2, 3, 5, 4.
constexpr Site kGmshTriangle[] = {edge(0, 1), edge(1, 2), edge(0, 2)};
// Serves both quadratic quadrangles: mapping cuts the list to the kind's nodes, which drops the
// centre for quadrangle8.
constexpr Site kGmshQuadrangle[] = {edge(0, 1), edge(1, 2), edge(2, 3), edge(0, 3), body(4)};
constexpr Site kGmshTetrahedron[] = {edge(0, 1), edge(1, 2), edge(0, 2),
                                     edge(0, 3), edge(2, 3), edge(1, 3)};
// Differs from gmsh's list in the last two edges alone, so nodes 8 and 9 of a tetrahedron10 trade
// places between the two formats.
constexpr Site kVtkTetrahedron[] = {edge(0, 1), edge(1, 2), edge(0, 2),
                                    edge(0, 3), edge(1, 3), edge(2, 3)};
// TetGen's (-o2), measured on its output; its other kinds (triangles) are in gmsh's order.
constexpr Site kTetGenTetrahedron[] = {edge(2, 3), edge(0, 3), edge(0, 1),
                                       edge(1, 2), edge(1, 3), edge(0, 2)};
// The same sequence as ours, so the map is the identity. A hexahedron20 uses the 12 edges only.
constexpr Site kGmshHexahedron[] = {
    edge(0, 1),       edge(0, 3),       edge(0, 4),       edge(1, 2),       edge(1, 5),
    edge(2, 3),       edge(2, 6),       edge(3, 7),       edge(4, 5),       edge(4, 7),
    edge(5, 6),       edge(6, 7),       face(0, 1, 2, 3), face(0, 1, 4, 5), face(0, 3, 4, 7),
    face(1, 2, 5, 6), face(2, 3, 6, 7), face(4, 5, 6, 7), body(8)};
// The edges go round the bottom, round the top, then up the sides. Node 9 here is on edge (1, 2),
// which is fourth in kHexahedronEdges, so it goes to our position 8 + 3 = 11.
constexpr Site kVtkHexahedron[] = {
    edge(0, 1),       edge(1, 2),       edge(2, 3),       edge(0, 3),       edge(4, 5),
    edge(5, 6),       edge(6, 7),       edge(4, 7),       edge(0, 4),       edge(1, 5),
    edge(2, 6),       edge(3, 7),       face(0, 3, 4, 7), face(1, 2, 5, 6), face(0, 1, 4, 5),
    face(2, 3, 6, 7), face(0, 1, 2, 3), face(4, 5, 6, 7), body(8)};
constexpr Site kGmshPrism[] = {edge(0, 1), edge(0, 2),       edge(0, 3),       edge(1, 2),
                               edge(1, 4), edge(2, 5),       edge(3, 4),       edge(3, 5),
                               edge(4, 5), face(0, 1, 3, 4), face(0, 2, 3, 5), face(1, 2, 4, 5)};
// Bottom edges, top edges, then upright ones; the last two quadrangles are also swapped against
// ours.
constexpr Site kVtkPrism[] = {edge(0, 1), edge(1, 2),       edge(0, 2),       edge(3, 4),
                              edge(4, 5), edge(3, 5),       edge(0, 3),       edge(1, 4),
                              edge(2, 5), face(0, 1, 3, 4), face(1, 2, 4, 5), face(0, 2, 3, 5)};
constexpr Site kGmshPyramid[] = {edge(0, 1), edge(0, 3), edge(0, 4), edge(1, 2),      edge(1, 4),
                                 edge(2, 3), edge(2, 4), edge(3, 4), face(0, 1, 2, 3)};
// Without a base centre, so it is long enough for the 13-node pyramid but not for the 14-node one.
constexpr Site kVtkPyramid[] = {edge(0, 1), edge(1, 2), edge(2, 3), edge(0, 3),
                                edge(0, 4), edge(1, 4), edge(2, 4), edge(3, 4)};

// What the linear and quadratic kinds of one shape have in common; the node count belongs to the
// Row.
struct Shape {
  int dimension;
  int corners;
  Span<CellEdge> edges;
  Span<CellFace> faces;
};

// Takes the length from the array's type, so it can't disagree with the list. The span only refers
// to the array, which therefore has to outlive it, as the static lists here do.
template <typename T, std::size_t N>
constexpr Span<T> spanOf(const T (&array)[N]) {
  return {array, N};
}

constexpr Shape kVertexShape{0, 1, {}, {}};
constexpr Shape kLineShape{1, 2, spanOf(kLineEdges), {}};
constexpr Shape kTriangleShape{2, 3, spanOf(kTriangleEdges), spanOf(kTriangleFaces)};
constexpr Shape kQuadrangleShape{2, 4, spanOf(kQuadrangleEdges), spanOf(kQuadrangleFaces)};
constexpr Shape kTetrahedronShape{3, 4, spanOf(kTetrahedronEdges), spanOf(kTetrahedronFaces)};
constexpr Shape kHexahedronShape{3, 8, spanOf(kHexahedronEdges), spanOf(kHexahedronFaces)};
constexpr Shape kPrismShape{3, 6, spanOf(kPrismEdges), spanOf(kPrismFaces)};
constexpr Shape kPyramidShape{3, 5, spanOf(kPyramidEdges), spanOf(kPyramidFaces)};

// Our order: corners, edge nodes, quadrangle centres, the body node, as many as `nodes`.
std::vector<Site> ourSites(const Shape& shape, int nodes) {
  std::vector<Site> sites;
  for (int c = 0; c < shape.corners; ++c) sites.push_back(corner(c));
  for (const CellEdge& e : shape.edges) sites.push_back(edge(e.first, e.second));
  for (const CellFace& f : shape.faces) {
    // Triangular faces get no centre node, so a prism adds three centres here and a tetrahedron
    // none.
    if (f.size == 4) sites.push_back(face(f.corners[0], f.corners[1], f.corners[2], f.corners[3]));
  }
  // Solids only: a quadrangle's centre was already added as its face.
  if (shape.dimension == 3) sites.push_back(body(shape.corners));
  // The full list is at least as long as any kind of the shape needs, so this only cuts. A
  // quadrangle has 4 + 4 + 1 = 9 sites and quadrangle8 loses the centre; a pyramid has 5 + 8 + 1 +
  // 1 = 15 and pyramid14 loses the body node.
  sites.resize(static_cast<std::size_t>(nodes));
  return sites;
}

// Where each node of a file's order (the corners, then `more`) stands in ours.
std::array<std::uint8_t, kMaxCellNodes> mapping(const Shape& shape, int nodes, Span<Site> more) {
  const std::vector<Site> ours = ourSites(shape, nodes);
  std::vector<Site> file;
  for (int c = 0; c < shape.corners; ++c) file.push_back(corner(c));
  file.insert(file.end(), more.begin(), more.end());
  // One list serves several kinds by being cut here. A list that is too short is filled with 0
  // instead, a site without corners that `ours` never holds, so the search below throws rather
  // than yield a wrong map.
  file.resize(static_cast<std::size_t>(nodes));
  // Entries past the kind's nodes stay 0 and carry no meaning.
  std::array<std::uint8_t, kMaxCellNodes> positions{};
  for (std::size_t i = 0; i < file.size(); ++i) {
    const auto found = std::find(ours.begin(), ours.end(), file[i]);
    if (found == ours.end()) throw std::logic_error("a node order names a node that ours lacks");
    // For TetGen's tetrahedron10 the first node past the corners is on edge (2, 3), the last of
    // our six edges, so positions[4] is 4 + 5 = 9.
    positions[i] = static_cast<std::uint8_t>(found - ours.begin());
  }
  return positions;
}

struct Row {
  CellKind kind;
  const char* name;
  const char* plural;
  const char* meshioName;
  const Shape& shape;
  int nodes;
  int order;
  // The kind with the same shape and corner nodes only; a linear kind names itself.
  CellKind linear;
  // The kind that refinement leads to. Linear kinds go to the fullest quadratic one, a hexahedron
  // to hexahedron27 and not hexahedron20, while a quadratic kind names itself.
  CellKind refined;
  int gmshType;
  // 0 where the table has no VTK type, as for pyramid14; cellKindFromVtk depends on this.
  int vtkType;
  Span<Site> gmsh;
  Span<Site> vtk;
};

std::vector<CellKindInfo> makeTable() {
  using K = CellKind;
  // For linear kinds, whose nodes are the corners alone: their maps come out as the identity.
  const Span<Site> none;
  const Row rows[] = {
      {K::Vertex, "vertex", "vertices", "vertex", kVertexShape, 1, 1, K::Vertex, K::Vertex, 15, 1,
       none, none},
      {K::Line, "line", "lines", "line", kLineShape, 2, 1, K::Line, K::Line3, 1, 3, none, none},
      {K::Line3, "line3", "3-node lines", "line3", kLineShape, 3, 2, K::Line, K::Line3, 8, 21,
       spanOf(kGmshLine), spanOf(kGmshLine)},
      {K::Triangle, "triangle", "triangles", "triangle", kTriangleShape, 3, 1, K::Triangle,
       K::Triangle6, 2, 5, none, none},
      {K::Triangle6, "triangle6", "6-node triangles", "triangle6", kTriangleShape, 6, 2,
       K::Triangle, K::Triangle6, 9, 22, spanOf(kGmshTriangle), spanOf(kGmshTriangle)},
      {K::Quadrangle, "quadrangle", "quadrangles", "quad", kQuadrangleShape, 4, 1, K::Quadrangle,
       K::Quadrangle9, 3, 9, none, none},
      {K::Quadrangle8, "quadrangle8", "8-node quadrangles", "quad8", kQuadrangleShape, 8, 2,
       K::Quadrangle, K::Quadrangle8, 16, 23, spanOf(kGmshQuadrangle), spanOf(kGmshQuadrangle)},
      {K::Quadrangle9, "quadrangle9", "9-node quadrangles", "quad9", kQuadrangleShape, 9, 2,
       K::Quadrangle, K::Quadrangle9, 10, 28, spanOf(kGmshQuadrangle), spanOf(kGmshQuadrangle)},
      {K::Tetrahedron, "tetrahedron", "tetrahedra", "tetra", kTetrahedronShape, 4, 1,
       K::Tetrahedron, K::Tetrahedron10, 4, 10, none, none},
      {K::Tetrahedron10, "tetrahedron10", "10-node tetrahedra", "tetra10", kTetrahedronShape, 10, 2,
       K::Tetrahedron, K::Tetrahedron10, 11, 24, spanOf(kGmshTetrahedron), spanOf(kVtkTetrahedron)},
      {K::Hexahedron, "hexahedron", "hexahedra", "hexahedron", kHexahedronShape, 8, 1,
       K::Hexahedron, K::Hexahedron27, 5, 12, none, none},
      {K::Hexahedron20, "hexahedron20", "20-node hexahedra", "hexahedron20", kHexahedronShape, 20,
       2, K::Hexahedron, K::Hexahedron20, 17, 25, spanOf(kGmshHexahedron), spanOf(kVtkHexahedron)},
      {K::Hexahedron27, "hexahedron27", "27-node hexahedra", "hexahedron27", kHexahedronShape, 27,
       2, K::Hexahedron, K::Hexahedron27, 12, 29, spanOf(kGmshHexahedron), spanOf(kVtkHexahedron)},
      {K::Prism, "prism", "prisms", "wedge", kPrismShape, 6, 1, K::Prism, K::Prism18, 6, 13, none,
       none},
      {K::Prism15, "prism15", "15-node prisms", "wedge15", kPrismShape, 15, 2, K::Prism, K::Prism15,
       18, 26, spanOf(kGmshPrism), spanOf(kVtkPrism)},
      {K::Prism18, "prism18", "18-node prisms", "wedge18", kPrismShape, 18, 2, K::Prism, K::Prism18,
       13, 32, spanOf(kGmshPrism), spanOf(kVtkPrism)},
      {K::Pyramid, "pyramid", "pyramids", "pyramid", kPyramidShape, 5, 1, K::Pyramid, K::Pyramid14,
       7, 14, none, none},
      {K::Pyramid13, "pyramid13", "13-node pyramids", "pyramid13", kPyramidShape, 13, 2, K::Pyramid,
       K::Pyramid13, 19, 27, spanOf(kGmshPyramid), spanOf(kVtkPyramid)},
      {K::Pyramid14, "pyramid14", "14-node pyramids", "pyramid14", kPyramidShape, 14, 2, K::Pyramid,
       K::Pyramid14, 14, 0, spanOf(kGmshPyramid), spanOf(kGmshPyramid)},
  };
  // The rows and their references end with this function; what the infos keep of the shapes are
  // spans of the static lists, which stay valid.
  std::vector<CellKindInfo> table;
  for (const Row& row : rows) {
    CellKindInfo info{};
    info.kind = row.kind;
    info.name = row.name;
    info.plural = row.plural;
    info.meshioName = row.meshioName;
    info.dimension = row.shape.dimension;
    info.nodes = row.nodes;
    info.corners = row.shape.corners;
    info.order = row.order;
    info.linear = row.linear;
    info.refined = row.refined;
    info.edges = row.shape.edges;
    info.faces = row.shape.faces;
    info.gmshType = row.gmshType;
    info.vtkType = row.vtkType;
    info.fromGmsh = mapping(row.shape, row.nodes, row.gmsh);
    info.fromVtk = mapping(row.shape, row.nodes, row.vtk);
    // Only the 10-node tetrahedron has a TetGen order of its own; the other kinds reuse gmsh's
    // list.
    info.fromTetGen = mapping(row.shape, row.nodes,
                              row.kind == K::Tetrahedron10 ? spanOf(kTetGenTetrahedron) : row.gmsh);
    table.push_back(info);
  }
  return table;
}

// Gives the first row that matches, so a key must be unique in the table to be a sound lookup, or
// be ruled out beforehand as VTK's 0 is.
template <typename Matches>
std::optional<CellKind> findKind(Matches matches) {
  for (const CellKindInfo& info : cellKinds()) {
    if (matches(info)) return info.kind;
  }
  return std::nullopt;
}

}  // namespace

Span<CellKindInfo> cellKinds() {
  // Built once, and safely when threads race to the first call. Nothing that makeTable calls may
  // call cellKinds, which would enter this initialisation again. The returned span refers to this
  // vector, which is not changed afterwards.
  static const std::vector<CellKindInfo> table = makeTable();
  return {table.data(), table.size()};
}

// The node count alone is ambiguous: 8 is a quadrangle8 in 2-D and a hexahedron in 3-D. Within one
// dimension no two rows share a count, and a new row must keep it so.
std::optional<CellKind> cellKindOf(int dimension, std::size_t nodes) {
  return findKind([&](const CellKindInfo& info) {
    return info.dimension == dimension && static_cast<std::size_t>(info.nodes) == nodes;
  });
}

std::optional<CellKind> cellKindFromGmsh(int type) {
  return findKind([&](const CellKindInfo& info) { return info.gmshType == type; });
}

std::optional<CellKind> cellKindFromVtk(int type) {
  // Without this, 0 would match pyramid14, whose row has 0 for want of a VTK type.
  if (type == 0) return std::nullopt;
  return findKind([&](const CellKindInfo& info) { return info.vtkType == type; });
}

// Matches the singular name exactly, case included; plurals are not found.
std::optional<CellKind> cellKindFromName(const std::string& name) {
  return findKind([&](const CellKindInfo& info) { return name == info.name; });
}

// A separate vocabulary: "quad" and "wedge15" are found here, "quadrangle" and "prism15" are not.
std::optional<CellKind> cellKindFromMeshio(const std::string& name) {
  return findKind([&](const CellKindInfo& info) { return name == info.meshioName; });
}

namespace {

using Positions = std::array<std::uint8_t, kMaxCellNodes>;
using Order = Positions CellKindInfo::*;

// Scatters: the map says where each file node goes, so a TetGen tetrahedron10 has file[4] written
// to ours[9]. Both arrays hold the kind's number of nodes and must not overlap, since a write
// could destroy an id not yet read.
void intoOurs(CellKind kind, Order order, const std::int32_t* file, std::int32_t* ours) {
  const CellKindInfo& info = cellKind(kind);
  const Positions& from = info.*order;
  for (int i = 0; i < info.nodes; ++i) ours[from[i]] = file[i];
}
// The inverse of intoOurs with the same map, gathering instead of scattering: file[4] is read from
// ours[9] in that example. The arrays must not overlap here either.
void intoFile(CellKind kind, Order order, const std::int32_t* ours, std::int32_t* file) {
  const CellKindInfo& info = cellKind(kind);
  const Positions& from = info.*order;
  for (int i = 0; i < info.nodes; ++i) file[i] = ours[from[i]];
}

}  // namespace

void fromGmshOrder(CellKind kind, const std::int32_t* file, std::int32_t* ours) {
  intoOurs(kind, &CellKindInfo::fromGmsh, file, ours);
}
void toGmshOrder(CellKind kind, const std::int32_t* ours, std::int32_t* file) {
  intoFile(kind, &CellKindInfo::fromGmsh, ours, file);
}
void fromVtkOrder(CellKind kind, const std::int32_t* file, std::int32_t* ours) {
  intoOurs(kind, &CellKindInfo::fromVtk, file, ours);
}
void toVtkOrder(CellKind kind, const std::int32_t* ours, std::int32_t* file) {
  intoFile(kind, &CellKindInfo::fromVtk, ours, file);
}
void fromTetGenOrder(CellKind kind, const std::int32_t* file, std::int32_t* ours) {
  intoOurs(kind, &CellKindInfo::fromTetGen, file, ours);
}
void toTetGenOrder(CellKind kind, const std::int32_t* ours, std::int32_t* file) {
  intoFile(kind, &CellKindInfo::fromTetGen, ours, file);
}

namespace {

// The kind of a record of `nodes` ids under the mesh's rule; `padded` for a boundary record of
// four ids whose fourth repeats the first.
std::optional<CellKind> kindByRule(const Mesh& mesh, int dimension, std::size_t nodes,
                                   bool padded) {
  // Comes before the rule, so a padded triangle is one under either rule; by its four ids it would
  // pass for a quadrangle.
  if (dimension == 2 && padded) return CellKind::Triangle;
  if (mesh.kindRule == CellKindRule::ByNodeCount) return cellKindOf(dimension, nodes);
  const std::optional<CellKind> kind = cellKindOf(dimension, nodes);
  // Under the other rule only these kinds are accepted. Eight ids in 3-D are a hexahedron by node
  // count but have no kind here, and neither has a line of three ids.
  const bool store = kind == CellKind::Tetrahedron || kind == CellKind::Tetrahedron10 ||
                     kind == CellKind::Triangle || kind == CellKind::Triangle6 ||
                     kind == CellKind::Vertex || kind == CellKind::Line;
  return store ? kind : std::nullopt;
}

bool paddedTriangle(Span<std::int32_t> ids) {
  // Ids 7, 8, 9, 7 are padded; 7, 8, 9, 9 are not. The length is tested first, so a shorter record
  // is never read at index 3.
  return ids.size() == 4 && ids[3] == ids[0];
}

}  // namespace

// Padding is looked for in 2-D only, so a tetrahedron that repeats an id remains one. For a padded
// triangle the record keeps four ids while its kind has three corners.
std::optional<CellKind> recordKind(const Mesh& mesh, int dimension, std::size_t record) {
  const Span<std::int32_t> ids = mesh.cells(dimension)[record];
  return kindByRule(mesh, dimension, ids.size(), dimension == 2 && paddedTriangle(ids));
}

std::vector<CellKind> recordKinds(const Mesh& mesh, int dimension) {
  const IdTable& table = mesh.cells(dimension);
  // Records of width 4 in 2-D may be triangles or quadrangles, so each has to be looked at.
  const bool padded = dimension == 2 && table.width() == 4;
  // One lookup serves a whole uniform table. If it finds no kind, control falls through to the
  // loop, whose first record then raises the error with its position.
  if (table.uniform() && !padded && !table.empty()) {
    if (const std::optional<CellKind> kind =
            kindByRule(mesh, dimension, static_cast<std::size_t>(table.width()), false))
      return std::vector<CellKind>(table.size(), *kind);
  }
  std::vector<CellKind> kinds;
  kinds.reserve(table.size());
  for (std::size_t r = 0; r < table.size(); ++r) {
    const std::optional<CellKind> kind = recordKind(mesh, dimension, r);
    // The first record without a kind ends the call with an exception, so a returned list has one
    // kind per record. `dimension` indexes the names and must be 0 to 3.
    if (!kind) {
      static constexpr const char* kRecords[] = {"vertex", "line", "boundary element", "element"};
      throw std::invalid_argument(std::string("the ") + kRecords[dimension] + " at position " +
                                  std::to_string(r) + " has " + std::to_string(table.length(r)) +
                                  " node ids, which no cell of dimension " +
                                  std::to_string(dimension) + " has");
    }
    kinds.push_back(*kind);
  }
  return kinds;
}

// Stateful: the first kind offered sets the order, 0 meaning none yet, and later ones are held to
// it. After a tetrahedron10, a hexahedron is answered with "all 3-D cells of one order (quadratic,
// as the first)". A refused kind leaves the order as it was.
std::optional<std::string> OneOrderPerTable::refusal(const CellKindInfo& kind) {
  static constexpr const char* kTables[] = {"vertices", "lines", "2-D cells", "3-D cells"};
  if (order_ == 0) order_ = kind.order;
  if (kind.order == order_) return std::nullopt;
  return std::string("all ") + kTables[dimension_] + " of one order (" +
         (order_ == 1 ? "linear" : "quadratic") + ", as the first)";
}

// Includes the records without a kind. Passing the same kind twice leaves out just that one.
std::int64_t KindCounts::besides(CellKind a, CellKind b) const {
  std::int64_t count = other;
  for (std::size_t k = 0; k < kCellKindCount; ++k) {
    if (k != static_cast<std::size_t>(a) && k != static_cast<std::size_t>(b)) count += byKind[k];
  }
  return count;
}

// Unlike recordKinds it doesn't throw for a record without a kind, but counts it in `other`.
KindCounts countKinds(const Mesh& mesh, int dimension) {
  KindCounts counts;
  const IdTable& table = mesh.cells(dimension);
  const auto add = [&](std::optional<CellKind> kind, std::int64_t count) {
    if (kind)
      counts.byKind[static_cast<std::size_t>(*kind)] += count;
    else
      counts.other += count;
  };
  // A table of one width is of one kind, but for NEU's padded triangles.
  const bool padded = dimension == 2 && table.width() == 4;
  // Classifies the width once and credits all records to it, instead of visiting each one.
  if (table.uniform() && !padded) {
    add(kindByRule(mesh, dimension, static_cast<std::size_t>(table.width()), false),
        static_cast<std::int64_t>(table.size()));
    if (table.empty()) counts = KindCounts{};
    return counts;
  }
  for (std::size_t r = 0; r < table.size(); ++r) add(recordKind(mesh, dimension, r), 1);
  return counts;
}

}  // namespace meshprobe
