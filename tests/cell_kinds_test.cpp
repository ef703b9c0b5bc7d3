// Cells of every kind: each kind's record survives MSH in every version and encoding with its
// ids in our order; a mesh of mixed kinds keeps every table, group and order; the volumes of the
// 3-D kinds are exact on cells whose volume is known; refine of mixed kinds numbers its new nodes
// as one thread meeting the records does, at every thread count; the counts by kind and the
// refusals of the formats that hold tetrahedra and triangles only name what they would lose.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "ThreadCount.h"
#include "formats/FormatModules.h"
#include "meshprobe/CellKinds.h"
#include "meshprobe/HeldCells.h"
#include "meshprobe/MeshIO.h"
#include "meshprobe/MeshLoader.h"
#include "meshprobe/MeshOperations.h"

namespace meshprobe {
// A kind prints by its name, in test names and failure reports.
void PrintTo(CellKind kind, std::ostream* out) {
  *out << cellKind(kind).name;
}
}  // namespace meshprobe

namespace {

using meshprobe::CellKind;
using meshprobe::CellKindInfo;
using meshprobe::IdTable;
using meshprobe::Mesh;

struct Variant {
  const char* version;
  bool binary;
};
constexpr Variant kVariants[] = {{"4.1", false}, {"4.1", true}, {"2.2", false}, {"2.2", true}};

Mesh throughMsh(const Mesh& mesh, const Variant& variant) {
  meshprobe::WriteOptions options;
  options.mshVersion = variant.version;
  options.binary = variant.binary;
  std::ostringstream out;
  meshprobe::writeMsh(mesh, out, options);
  const testsupport::TempDir dir;
  return meshprobe::readMsh(dir.write("mesh.msh", out.str()));
}

// The VTK files of both families, in each of their encodings.
struct VtkVariant {
  const char* name;
  meshprobe::Format format;
  meshprobe::WriteOptions::VtuEncoding encoding;
  bool binary;
};
constexpr VtkVariant kVtkVariants[] = {
    {"VTU ASCII", meshprobe::Format::Vtu, meshprobe::WriteOptions::VtuEncoding::Ascii, false},
    {"VTU base64", meshprobe::Format::Vtu, meshprobe::WriteOptions::VtuEncoding::Base64, false},
    {"VTU compressed", meshprobe::Format::Vtu, meshprobe::WriteOptions::VtuEncoding::Compressed,
     false},
    {"VTK ASCII", meshprobe::Format::Vtk, meshprobe::WriteOptions::VtuEncoding::Base64, false},
    {"VTK binary", meshprobe::Format::Vtk, meshprobe::WriteOptions::VtuEncoding::Base64, true}};

Mesh throughVtk(const Mesh& mesh, const VtkVariant& variant) {
  meshprobe::WriteOptions options;
  options.vtuEncoding = variant.encoding;
  options.binary = variant.binary;
  std::ostringstream out;
  meshprobe::write(mesh, out, variant.format, options);
  const testsupport::TempDir dir;
  const bool vtu = variant.format == meshprobe::Format::Vtu;
  return vtu ? meshprobe::readVtu(dir.write("mesh.vtu", out.str()), {})
             : meshprobe::readVtk(dir.write("mesh.vtk", out.str()), {});
}

void expectSameCells(const Mesh& expected, const Mesh& actual, const std::string& label) {
  for (int dimension = 0; dimension <= 3; ++dimension) {
    EXPECT_EQ(expected.cells(dimension).ids(), actual.cells(dimension).ids())
        << label << ", dimension " << dimension;
    EXPECT_EQ(meshprobe::offsetsOf(expected.cells(dimension)),
              meshprobe::offsetsOf(actual.cells(dimension)))
        << label << ", dimension " << dimension;
    EXPECT_EQ(expected.tags(dimension), actual.tags(dimension))
        << label << ", dimension " << dimension;
  }
  EXPECT_EQ(expected.coordinates, actual.coordinates) << label;
}

// One cell of `kind` on nodes 1..n at distinct points, in the table of its dimension.
Mesh oneCell(const CellKindInfo& kind) {
  Mesh mesh;
  std::vector<std::int32_t> ids(static_cast<std::size_t>(kind.nodes));
  std::iota(ids.begin(), ids.end(), 1);
  for (int k = 1; k <= kind.nodes; ++k)
    mesh.coordinates.insert(mesh.coordinates.end(), {k * 1.0, k * k * 0.5, -k * 0.25});
  mesh.summits.assign(static_cast<std::size_t>(kind.nodes) + 1, 0);
  IdTable table(kind.nodes);
  table.append(ids.data(), ids.size());
  mesh.cells(kind.dimension) = std::move(table);
  mesh.tags(kind.dimension) = {7};
  meshprobe::markSummits(mesh);
  return mesh;
}

class EveryKind : public testing::TestWithParam<CellKind> {};

TEST_P(EveryKind, KeepsItsNodeOrderThroughMsh) {
  const CellKindInfo& kind = meshprobe::cellKind(GetParam());
  const Mesh mesh = oneCell(kind);
  for (const Variant& variant : kVariants) {
    const Mesh read = throughMsh(mesh, variant);
    expectSameCells(mesh, read,
                    std::string(kind.name) + " MSH " + variant.version +
                        (variant.binary ? " binary" : " ASCII"));
    EXPECT_EQ(meshprobe::recordKind(read, kind.dimension, 0), GetParam());
  }
}

TEST_P(EveryKind, KeepsItsNodeOrderThroughVtuAndVtk) {
  const CellKindInfo& kind = meshprobe::cellKind(GetParam());
  if (kind.vtkType == 0) GTEST_SKIP() << "VTK has no " << kind.name;
  const Mesh mesh = oneCell(kind);
  for (const VtkVariant& variant : kVtkVariants) {
    const Mesh read = throughVtk(mesh, variant);
    expectSameCells(mesh, read, std::string(kind.name) + " " + variant.name);
    EXPECT_EQ(meshprobe::recordKind(read, kind.dimension, 0), GetParam()) << variant.name;
  }
}

// Each mapping is a permutation, and to and from a program's order undo each other.
TEST_P(EveryKind, MapsGmshAndVtkOrdersBothWays) {
  const CellKindInfo& kind = meshprobe::cellKind(GetParam());
  std::vector<std::int32_t> ours(static_cast<std::size_t>(kind.nodes));
  std::iota(ours.begin(), ours.end(), 100);
  std::vector<std::int32_t> file(ours.size());
  std::vector<std::int32_t> back(ours.size());
  meshprobe::toGmshOrder(GetParam(), ours.data(), file.data());
  meshprobe::fromGmshOrder(GetParam(), file.data(), back.data());
  EXPECT_EQ(back, ours) << kind.name;
  std::vector<std::int32_t> sorted = file;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, ours) << kind.name << ": gmsh's order is no permutation";
  if (kind.vtkType == 0) return;
  meshprobe::toVtkOrder(GetParam(), ours.data(), file.data());
  meshprobe::fromVtkOrder(GetParam(), file.data(), back.data());
  EXPECT_EQ(back, ours) << kind.name;
  EXPECT_EQ(meshprobe::cellKindFromVtk(kind.vtkType), GetParam());
  EXPECT_EQ(meshprobe::cellKindFromGmsh(kind.gmshType), GetParam());
  EXPECT_EQ(meshprobe::cellKindOf(kind.dimension, static_cast<std::size_t>(kind.nodes)),
            GetParam());
}

std::vector<CellKind> allKinds() {
  std::vector<CellKind> kinds;
  for (const CellKindInfo& kind : meshprobe::cellKinds()) kinds.push_back(kind.kind);
  return kinds;
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, testing::ValuesIn(allKinds()),
                         [](const testing::TestParamInfo<CellKind>& info) {
                           return std::string(meshprobe::cellKind(info.param).name);
                         });

// A tetrahedron, a unit cube, a prism of half of it, a pyramid on a unit square of height 1 and
// a sheared cube (a parallelepiped of volume 2), all in gmsh's orientation; a quadrangle,
// triangles, a line and a vertex.
Mesh mixedMesh() {
  Mesh mesh;
  const double points[][3] = {
      {0, 0, 0},     {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1},
      {1, 1, 1},     {0, 1, 1},                                              // 1-8
      {0.5, 0.5, 2},                                                         // 9
      {2, 0, 0},     {3, 0, 0}, {2, 1, 0}, {2, 0, 1}, {3, 0, 1}, {2, 1, 1},  // 10-15
      {4, 0, 0},     {6, 0, 0}, {6, 1, 0}, {4, 1, 0}, {5, 0, 1}, {7, 0, 1},
      {7, 1, 1},     {5, 1, 1},  // 16-23
  };
  for (const auto& point : points)
    mesh.coordinates.insert(mesh.coordinates.end(), point, point + 3);
  mesh.summits.assign(mesh.coordinates.size() / 3, 0);
  const std::vector<std::vector<std::int32_t>> elements = {
      {1, 2, 4, 5},                       // tetrahedron, 1/6
      {1, 2, 3, 4, 5, 6, 7, 8},           // hexahedron, 1
      {10, 11, 12, 13, 14, 15},           // prism, 1/2
      {5, 6, 7, 8, 9},                    // pyramid, 1/3
      {16, 17, 18, 19, 20, 21, 22, 23}};  // sheared hexahedron, 2
  mesh.elements = IdTable(4);
  for (const auto& element : elements) mesh.elements.append(element.data(), element.size());
  mesh.materials = {1, 2, 2, 3, 1};
  const std::vector<std::vector<std::int32_t>> boundary = {{1, 4, 3, 2}, {10, 12, 11}, {1, 2, 5}};
  mesh.boundary = IdTable(4);
  for (const auto& record : boundary) mesh.boundary.append(record.data(), record.size());
  mesh.borders = {5, 6, 5};
  const std::int32_t line[] = {1, 2};
  mesh.lines.append(line, 2);
  mesh.lineGroups = {8};
  const std::int32_t vertex[] = {9};
  mesh.vertices.append(vertex, 1);
  mesh.vertexGroups = {9};
  mesh.physicalNames = {{1, 8, "edge"}, {0, 9, "tip"}, {3, 2, "cube and prism"}};
  meshprobe::markSummits(mesh);
  return mesh;
}

TEST(MixedKinds, KeepEveryTableGroupAndOrderThroughMsh) {
  const Mesh mesh = mixedMesh();
  for (const Variant& variant : kVariants) {
    const Mesh read = throughMsh(mesh, variant);
    expectSameCells(mesh, read, std::string("MSH ") + variant.version);
    EXPECT_EQ(read.summits, mesh.summits);
    ASSERT_EQ(read.physicalNames.size(), 3u);
    EXPECT_EQ(read.physicalNames[1].name, "tip");
  }
}

TEST(MixedKinds, KeepEveryTableGroupAndOrderThroughVtuAndVtk) {
  const Mesh mesh = mixedMesh();
  for (const VtkVariant& variant : kVtkVariants) {
    const Mesh read = throughVtk(mesh, variant);
    expectSameCells(mesh, read, variant.name);
    EXPECT_EQ(read.summits, mesh.summits) << variant.name;
    EXPECT_TRUE(read.skippedCells.empty()) << variant.name;
  }
}

TEST(MixedKinds, HaveExactVolumesInGmshsOrientation) {
  const Mesh mesh = mixedMesh();
  const double expected[] = {1.0 / 6, 1, 0.5, 1.0 / 3, 2};
  for (std::size_t element = 0; element < mesh.elements.size(); ++element)
    EXPECT_NEAR(meshprobe::rightHandVolume(mesh, element), expected[element], 1e-14) << element;
}

// A hexahedron whose top face is warped: its trilinear volume, by the divergence theorem on its
// bilinear faces, is 1 + h/4 for a top corner raised by h.
TEST(MixedKinds, MeasureAWarpedHexahedronExactly) {
  Mesh mesh = mixedMesh();
  mesh.coordinates[3 * 7 + 2] += 0.4;  // node 7, (1, 1, 1) raised to (1, 1, 1.4)
  EXPECT_NEAR(meshprobe::rightHandVolume(mesh, 1), 1.1, 1e-14);
}

TEST(MixedKinds, AreCountedByKind) {
  const Mesh mesh = mixedMesh();
  const meshprobe::KindCounts elements = meshprobe::countKinds(mesh, 3);
  EXPECT_EQ(elements.of(CellKind::Hexahedron), 2);
  EXPECT_EQ(elements.of(CellKind::Tetrahedron), 1);
  EXPECT_EQ(elements.of(CellKind::Pyramid), 1);
  EXPECT_EQ(meshprobe::countKinds(mesh, 2).of(CellKind::Quadrangle), 1);
  EXPECT_EQ(meshprobe::describeCounts(meshprobe::cellsNotHeld(mesh, meshprobe::Format::Aneu)),
            "2 hexahedra, 1 prism, 1 pyramid, 1 quadrangle, 1 line and 1 vertex");
}

// What the store cannot hold is dropped, and the rest keeps its order and tags.
TEST(MixedKinds, DropWhatAFormatCannotHold) {
  Mesh mesh = mixedMesh();
  const auto dropped = meshprobe::dropCellsNotHeld(mesh, meshprobe::Format::Aneu);
  EXPECT_EQ(dropped.size(), 6u);
  EXPECT_EQ(mesh.elements.ids(), (std::vector<std::int32_t>{1, 2, 4, 5}));
  EXPECT_TRUE(mesh.elements.uniform());
  EXPECT_EQ(mesh.materials, (std::vector<std::int32_t>{1}));
  EXPECT_EQ(mesh.boundary.ids(), (std::vector<std::int32_t>{10, 12, 11, 1, 2, 5}));
  EXPECT_EQ(mesh.borders, (std::vector<std::int32_t>{6, 5}));
  EXPECT_TRUE(mesh.lines.empty());
  EXPECT_TRUE(mesh.vertices.empty());
  EXPECT_NO_THROW(meshprobe::toStore(mesh));
}

TEST(MixedKinds, AreRefusedByTheStore) {
  try {
    meshprobe::toStore(mixedMesh());
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(),
                 "the store holds tetrahedra and triangles; this mesh also has 2 hexahedra, 1 "
                 "prism, 1 pyramid, 1 quadrangle, 1 line and 1 vertex");
  }
}

}  // namespace

namespace {

// gmsh's -order 2 forms, with the centre of a face that two cells share made once: the cube's
// top is the pyramid's base, its bottom the boundary quadrangle.
// A box of n x n x n cubes of three kinds in turn: a hexahedron, two prisms cut along a
// vertical diagonal, or six pyramids around a node at the cube's centre; the quadrangles of
// the bottom faces of the hexahedra as boundary, and the lines along the x axis. Large enough
// for several chunks of records and of nodes.
Mesh mixedBox(int n) {
  Mesh mesh;
  mesh.coordinates.assign(3, 0.0);
  const auto corner = [n](int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
  for (int k = 0; k <= n; ++k) {
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i <= n; ++i)
        mesh.coordinates.insert(mesh.coordinates.end(), {i + 0.01 * j * j, j + 0.3 * k, k * 0.7});
    }
  }
  mesh.elements = IdTable(8);
  mesh.boundary = IdTable(4);
  const auto add = [](IdTable& table, std::vector<std::int32_t> ids) {
    table.append(ids.data(), ids.size());
  };
  for (int k = 0; k < n; ++k) {
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const std::int32_t c[8] = {corner(i, j, k),
                                   corner(i + 1, j, k),
                                   corner(i + 1, j + 1, k),
                                   corner(i, j + 1, k),
                                   corner(i, j, k + 1),
                                   corner(i + 1, j, k + 1),
                                   corner(i + 1, j + 1, k + 1),
                                   corner(i, j + 1, k + 1)};
        if ((i + j + k) % 3 == 0) {
          add(mesh.elements, {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]});
          if (k == 0) add(mesh.boundary, {c[0], c[3], c[2], c[1]});
        } else if ((i + j + k) % 3 == 1) {
          add(mesh.elements, {c[0], c[1], c[2], c[4], c[5], c[6]});
          add(mesh.elements, {c[0], c[2], c[3], c[4], c[6], c[7]});
        } else {
          const auto centre = static_cast<std::int32_t>(mesh.coordinates.size() / 3);
          mesh.coordinates.insert(mesh.coordinates.end(), {i + 0.5, j + 0.5, k + 0.5});
          for (const std::array<int, 4> face : {std::array<int, 4>{0, 3, 2, 1},
                                                {4, 5, 6, 7},
                                                {0, 1, 5, 4},
                                                {1, 2, 6, 5},
                                                {2, 3, 7, 6},
                                                {3, 0, 4, 7}})
            add(mesh.elements, {c[face[0]], c[face[1]], c[face[2]], c[face[3]], centre});
        }
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    const std::int32_t line[] = {corner(i, 0, 0), corner(i + 1, 0, 0)};
    mesh.lines.append(line, 2);
  }
  mesh.materials.assign(mesh.elements.size(), 1);
  mesh.borders.assign(mesh.boundary.size(), 2);
  mesh.lineGroups.assign(mesh.lines.size(), 3);
  mesh.summits.assign(mesh.coordinates.size() / 3, 0);
  meshprobe::markSummits(mesh);
  return mesh;
}

// Refine as one thread meeting the records would do it, the tables in turn: every record gets
// the midpoints of its edges, the centres of its quadrangles and its body centre, while its
// refined kind has room for them, each a new node the first time its edge (its quadrangle,
// whatever corner it starts at) is met, at the mean of the first meeting's corners.
Mesh refinedOneByOne(Mesh mesh) {
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> edges;
  std::map<std::array<std::int32_t, 4>, std::int32_t> quadrangles;
  const auto newNode = [&mesh](const std::vector<std::int32_t>& corners) {
    double sum[3] = {0, 0, 0};
    for (const std::int32_t id : corners) {
      for (int axis = 0; axis < 3; ++axis) sum[axis] += mesh.point(id)[axis];
    }
    const auto id = static_cast<std::int32_t>(mesh.summits.size());
    for (const double value : sum) mesh.coordinates.push_back(value / corners.size());
    mesh.summits.push_back(0);
    return id;
  };
  for (const int dimension : {3, 2, 1}) {
    const IdTable table = mesh.cells(dimension);
    IdTable refined;
    for (std::size_t r = 0; r < table.size(); ++r) {
      const CellKindInfo& kind = meshprobe::cellKind(*meshprobe::recordKind(mesh, dimension, r));
      const auto room = static_cast<std::size_t>(meshprobe::cellKind(kind.refined).nodes);
      std::vector<std::int32_t> ids(table[r].begin(), table[r].end());
      for (const meshprobe::CellEdge& edge : kind.edges) {
        if (ids.size() == room) break;
        const std::int32_t a = ids[edge.first];
        const std::int32_t b = ids[edge.second];
        const auto found = edges.try_emplace({std::min(a, b), std::max(a, b)}, 0);
        if (found.second) found.first->second = newNode({a, b});
        ids.push_back(found.first->second);
      }
      for (const meshprobe::CellFace& face : kind.faces) {
        if (ids.size() == room || face.size != 4) continue;
        std::vector<std::int32_t> corners;
        for (const std::uint8_t c : face.corners) corners.push_back(ids[c]);
        std::array<std::int32_t, 4> key{corners[0], corners[1], corners[2], corners[3]};
        std::sort(key.begin(), key.end());
        const auto found = quadrangles.try_emplace(key, 0);
        if (found.second) found.first->second = newNode(corners);
        ids.push_back(found.first->second);
      }
      if (ids.size() < room) ids.push_back(newNode({ids.begin(), ids.begin() + kind.corners}));
      if (r == 0) refined = IdTable(static_cast<std::int32_t>(ids.size()));
      refined.append(ids.data(), ids.size());
    }
    mesh.cells(dimension) = std::move(refined);
  }
  return mesh;
}

TEST(MixedKinds, RefineNumbersAsOneThreadMeetingTheRecordsAtEveryThreadCount) {
  const Mesh box = mixedBox(20);
  ASSERT_GT(box.elements.size(), 2u * 8192);
  ASSERT_GT(box.nodeCount(), 2u * 4096);
  const Mesh expected = refinedOneByOne(box);
  for (const int threads : {1, 2, 7}) {
    const testsupport::ThreadCount count(threads);
    Mesh mesh = box;
    meshprobe::refine(mesh);
    for (const int dimension : {3, 2, 1}) {
      EXPECT_EQ(mesh.cells(dimension).ids(), expected.cells(dimension).ids())
          << threads << " threads, dimension " << dimension;
      EXPECT_EQ(mesh.cells(dimension).offsets(), expected.cells(dimension).offsets())
          << threads << " threads, dimension " << dimension;
    }
    EXPECT_EQ(mesh.coordinates, expected.coordinates) << threads << " threads";
    EXPECT_EQ(mesh.summits, expected.summits) << threads << " threads";
  }
}

TEST(MixedKinds, RefineToGmshsQuadraticFormsSharingFaceCentres) {
  Mesh mesh = mixedMesh();
  meshprobe::refine(mesh);
  const std::vector<std::size_t> widths = {10, 27, 18, 14, 27};
  for (std::size_t e = 0; e < widths.size(); ++e)
    EXPECT_EQ(mesh.elements.length(e), widths[e]) << e;
  EXPECT_EQ(mesh.boundary.length(0), 9u);
  EXPECT_EQ(mesh.boundary.length(1), 6u);
  EXPECT_EQ(mesh.lines.length(0), 3u);
  const auto cube = mesh.elements[1];
  const auto pyramid = mesh.elements[3];
  const auto quadrangle = mesh.boundary[0];
  EXPECT_EQ(cube[20 + 5], pyramid[13]);  // the face 4 5 6 7, the last of the cube's faces
  EXPECT_EQ(cube[20 + 0], quadrangle[8]);
  EXPECT_EQ(cube[8], mesh.elements[0][4]);  // the edge 1 2, also the tetrahedron's first
  EXPECT_EQ(mesh.lines[0][2], cube[8]);
  const double* centre = mesh.point(static_cast<std::size_t>(cube[26]));
  EXPECT_EQ(std::vector<double>(centre, centre + 3), (std::vector<double>{0.5, 0.5, 0.5}));
  EXPECT_NEAR(meshprobe::rightHandVolume(mesh, 1), 1, 1e-14);
  try {
    meshprobe::refine(mesh);
    FAIL() << "refined twice";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what())
                  .find("refine: the mesh is quadratic already (1 10-node "
                        "tetrahedron, 2 27-node hexahedra"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
