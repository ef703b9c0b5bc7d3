// The queries by name that programs take from their users: the one node-id rule, ids read as a
// mesh file's reader reads an int, and the neighbours of one node as the whole adjacency has them.
#include "meshprobe/Query.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "meshprobe/MeshIO.h"
#include "meshprobe/MeshOperations.h"

namespace {

using testsupport::operator<<;  // cases print by name

using meshprobe::Mesh;

// One text and the result it must give; an empty `id` means that the whole text must be refused,
// which a plain number such as 0 could not express.
struct IdSpelling {
  const char* name;
  const char* text;
  std::optional<std::int32_t> id;
};

class ParseIdTest : public testing::TestWithParam<IdSpelling> {};

TEST_P(ParseIdTest, ReadsAnIdAsAReaderReadsAnInt) {
  // Whole optionals are compared, so one check covers both being taken and the value: a refused
  // text equals only nullopt.
  EXPECT_EQ(meshprobe::parseId(GetParam().text), GetParam().id);
}

// The rows stand on both sides of the int32 limit: 2147483647 is taken and 2147483648 is refused,
// not wrapped or clamped. Text left over after a number refuses all of it, so "5x" does not become
// 5, nor "1.5" become 1.
INSTANTIATE_TEST_SUITE_P(
    Spellings, ParseIdTest,
    testing::Values(IdSpelling{"Plain", "42", 42}, IdSpelling{"Negative", "-7", -7},
                    IdSpelling{"LeadingPlus", "+5", 5}, IdSpelling{"LeadingZeros", "0009", 9},
                    IdSpelling{"Largest", "2147483647", INT32_MAX},
                    IdSpelling{"Smallest", "-2147483648", INT32_MIN},
                    IdSpelling{"PastInt32", "2147483648", std::nullopt},
                    IdSpelling{"LongPlain", "123456789012", std::nullopt},
                    IdSpelling{"TwoSigns", "+-5", std::nullopt},
                    IdSpelling{"Empty", "", std::nullopt},
                    IdSpelling{"SignAlone", "-", std::nullopt},
                    IdSpelling{"Fraction", "1.5", std::nullopt},
                    IdSpelling{"Exponent", "1e3", std::nullopt},
                    IdSpelling{"Hexadecimal", "0x10", std::nullopt},
                    IdSpelling{"TrailingWord", "5x", std::nullopt},
                    IdSpelling{"TwoNumbers", "5 6", std::nullopt},
                    IdSpelling{"LeadingBlank", " 5", std::nullopt}),
    [](const testing::TestParamInfo<IdSpelling>& info) { return std::string(info.param.name); });

// Each call reads the file again and returns its own mesh, so a test can change names or ids
// without affecting another test.
Mesh cube() {
  return meshprobe::read(testsupport::sourceDir() + "/meshes/cube.aneu");
}

TEST(NodeIds, RunFromOneToTheLastNodeRow) {
  const Mesh mesh = cube();  // 8 nodes, rows 0 to 8
  // Row 0 is counted by nodeCount but is no node, so 9 rows give 8 as the last id. The assertion
  // stops the test if the sample changes, as the message expected below has 8 written into it.
  const std::int64_t last = static_cast<std::int64_t>(mesh.nodeCount()) - 1;
  ASSERT_EQ(last, 8);
  for (const std::int64_t id : {std::int64_t{1}, std::int64_t{4}, last})
    EXPECT_TRUE(meshprobe::isNodeId(mesh, id)) << id;
  // `last + 1` is 9, the first id past the end; 1 << 40 lies beyond every int32, which is why the
  // ids are passed as 64-bit values.
  for (const std::int64_t id : {std::int64_t{0}, std::int64_t{-1}, last + 1, std::int64_t{1} << 40})
    EXPECT_FALSE(meshprobe::isNodeId(mesh, id)) << id;
  // The message is compared too, so the exception is caught by hand; FAIL reports a call that
  // returned, and an exception of another type leaves the handler and fails the test.
  try {
    meshprobe::requireNodeId(mesh, 9);
    FAIL() << "node id 9 was taken";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(),
                 "node id 9 is not a node of the mesh (its node ids run from 1 to 8)");
  }
}

// A file's point index, numbered from 0 or 1, and the node id it names (0: no point has it).
struct PointIndex {
  const char* name;
  std::int64_t index;
  // The number that the file gives to its first point. For an index in range the node id is index
  // - first + 1: index 7 from 0 and index 8 from 1 are both node 8.
  std::int64_t first;
  std::int32_t nodeId;
};

class PointIndices : public testing::TestWithParam<PointIndex> {};

TEST_P(PointIndices, NameTheNodeIdBehindThePlaceholder) {
  // With 8 points the indices in range are 0 to 7 when `first` is 0, and 1 to 8 when it is 1.
  constexpr std::int64_t kPoints = 8;
  EXPECT_EQ(meshprobe::nodeIdOfPoint(GetParam().index, GetParam().first, kPoints),
            GetParam().nodeId);
}

// The last two rows guard the arithmetic: INT64_MIN - 1 and INT64_MAX + 1 would both overflow, so
// the index has to be known to be in range before it is shifted. Both must give 0.
INSTANTIATE_TEST_SUITE_P(
    FromZeroAndOne, PointIndices,
    testing::Values(PointIndex{"FirstFromZero", 0, 0, 1}, PointIndex{"LastFromZero", 7, 0, 8},
                    PointIndex{"PastTheLastFromZero", 8, 0, 0},
                    PointIndex{"NegativeFromZero", -1, 0, 0}, PointIndex{"FirstFromOne", 1, 1, 1},
                    PointIndex{"LastFromOne", 8, 1, 8}, PointIndex{"ZeroFromOne", 0, 1, 0},
                    PointIndex{"PastTheLastFromOne", 9, 1, 0},
                    PointIndex{"SmallestInt64", INT64_MIN, 1, 0},
                    PointIndex{"LargestInt64", INT64_MAX, 0, 0}),
    [](const testing::TestParamInfo<PointIndex>& info) { return std::string(info.param.name); });

// A plain test beside the parameterized suite of the same name: that one is registered with the
// prefix "FromZeroAndOne/", so the two do not clash. With no points even the first index names
// nothing, and a written range includes both ends: 0 + 8 - 1 = 7.
TEST(PointIndices, OfNoPointsNameNoNodeAndTheirRangeIsWrittenOut) {
  EXPECT_EQ(meshprobe::nodeIdOfPoint(0, 0, 0), 0);
  EXPECT_EQ(meshprobe::pointIndices(0, 8), "0 to 7");
  EXPECT_EQ(meshprobe::pointIndices(1, 8), "1 to 8");
}

TEST(NamedQueries, CheckNodeIdsAndTheirCountBeforeAnswering) {
  const Mesh mesh = cube();
  const meshprobe::QueryKind* edge = meshprobe::findQueryKind("edge");
  // An unknown name gives a null pointer, so the test must stop here before the pointer is
  // dereferenced.
  ASSERT_NE(edge, nullptr);
  // The answer is held against the direct function, so this checks how the name leads to the
  // query, not the element list itself.
  EXPECT_EQ(meshprobe::runQuery(mesh, *edge, {1, 8}), meshprobe::elementsByEdge(mesh, 1, 8));
  // The two refusals differ in type: a value that is no node id is out_of_range, while a wrong
  // number of ids, one for an edge here, is invalid_argument.
  EXPECT_THROW(meshprobe::runQuery(mesh, *edge, {0, 8}), std::out_of_range);
  EXPECT_THROW(meshprobe::runQuery(mesh, *edge, {1}), std::invalid_argument);
  // A material id is no node id: any value is asked for.
  const meshprobe::QueryKind* material = meshprobe::findQueryKind("material");
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(meshprobe::runQuery(mesh, *material, {-3}), meshprobe::elementsByMaterial(mesh, -3));
  // Query names match whole: "edges" does not find "edge".
  EXPECT_EQ(meshprobe::findQueryKind("edges"), nullptr);
}

// Physical names stand for the ids of their own dimension only: 3 materials, 2 borders.
TEST(NamedQueries, TakeAPhysicalNameOfTheirDimensionForTheId) {
  Mesh mesh = cube();
  // Each row is dimension, id, name. "Top" stands in both dimensions with different ids, and
  // "Twice" names two borders, so a lookup that ignores the dimension or takes the first match is
  // caught.
  mesh.physicalNames = {
      {3, 2, "Upper half"}, {2, 6, "Top"}, {3, 7, "Top"}, {2, 4, "Twice"}, {2, 5, "Twice"}};
  // The pointer is dereferenced unchecked, so pass only names that findQueryKind knows.
  const auto kind = [](const char* name) { return *meshprobe::findQueryKind(name); };
  EXPECT_EQ(meshprobe::idOfName(mesh, kind("material"), "Upper half"), 2);
  EXPECT_EQ(meshprobe::idOfName(mesh, kind("material"), "Top"), 7);
  EXPECT_EQ(meshprobe::idOfName(mesh, kind("border"), "Top"), 6);
  EXPECT_EQ(meshprobe::idOfName(mesh, kind("border-nodes"), "Top"), 6);
  try {
    meshprobe::idOfName(mesh, kind("border"), "Upper half");
    FAIL() << "a material's name was taken for a border";
  } catch (const std::out_of_range& error) {
    // The name exists, but for dimension 3. The message offers the border names alone, and "Twice"
    // once although two borders carry it.
    EXPECT_STREQ(error.what(),
                 "no border is named \"Upper half\" (the file's border names: \"Top\", "
                 "\"Twice\")");
  }
  // A name with two ids in one dimension is refused with both ids shown, as picking either would
  // answer for only half of what was asked.
  try {
    meshprobe::idOfName(mesh, kind("border"), "Twice");
    FAIL() << "a name of two borders was taken";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "borders 4 and 5 are both named \"Twice\"");
  }
  // An edge query takes node ids, which no physical name stands for, so the kind itself is wrong
  // and the type is invalid_argument, even though "Top" is a known name.
  EXPECT_THROW(meshprobe::idOfName(mesh, kind("edge"), "Top"), std::invalid_argument);
  // With no names at all the message ends differently, saying so instead of giving an empty list.
  mesh.physicalNames.clear();
  try {
    meshprobe::idOfName(mesh, kind("material"), "Upper half");
    FAIL() << "a name was taken in a mesh without names";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "no material is named \"Upper half\" (the file names no materials)");
  }
}

// A hexahedron (nodes 1 to 8), a prism on its top face (5 6 7 below, 9 10 11 above), a pyramid
// on its bottom face (apex 12) and a tetrahedron 1 2 3 12 beside the pyramid: edges are those
// of each cell's kind, but for the tetrahedron, whose every two ids count, as the store's.
Mesh mixedCells() {
  Mesh mesh;
  // Twelve nodes and the placeholder row, three coordinates each. All points coincide, so the
  // edges can come only from the ids and their order in the record.
  mesh.coordinates.resize(3 * 13, 0.0);
  mesh.summits.assign(13, 0);
  mesh.elements = meshprobe::IdTable(8);
  // Positions 0 to 3 in this order are the element ids that the cases below expect. Only the ids
  // and their count are handed over, so under the mesh's initial kindRule the counts 8, 6, 5 and 4
  // tell the kinds apart.
  for (const std::vector<std::int32_t>& record : {std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8},
                                                  {5, 6, 7, 9, 10, 11},
                                                  {1, 2, 3, 4, 12},
                                                  {1, 2, 3, 12}})
    mesh.elements.append(record.data(), record.size());
  mesh.materials = {1, 2, 3, 4};
  return mesh;
}

struct EdgeCase {
  const char* name;
  std::int32_t a;
  std::int32_t b;
  // Positions in mixedCells, ascending: 0 hexahedron, 1 prism, 2 pyramid, 3 tetrahedron.
  std::vector<std::int32_t> elements;
};

class EdgeOfEveryKind : public testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeOfEveryKind, IsAnEdgeOfTheCellsKind) {
  const Mesh mesh = mixedCells();
  const EdgeCase& edge = GetParam();
  // An edge has no direction, so both orders of the ids and the query by name must give the same
  // list.
  EXPECT_EQ(meshprobe::elementsByEdge(mesh, edge.a, edge.b), edge.elements);
  EXPECT_EQ(meshprobe::elementsByEdge(mesh, edge.b, edge.a), edge.elements);
  EXPECT_EQ(meshprobe::runQuery(mesh, *meshprobe::findQueryKind("edge"), {edge.a, edge.b}),
            edge.elements);
}

// Nodes 1 and 2 are neighbours on the shared bottom face and both in the tetrahedron, hence 0, 2
// and 3; 1 and 3 are a diagonal of that face, which leaves 3 alone. The prism's uprights are 5-9,
// 6-10 and 7-11, so 5-10 crosses a quadrangle and matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EdgeOfEveryKind,
    testing::Values(
        EdgeCase{"HexahedronPyramidAndTetrahedron", 1, 2, {0, 2, 3}},
        EdgeCase{"FaceDiagonalOnlyOfTheTetrahedron", 1, 3, {3}}, EdgeCase{"BodyDiagonal", 1, 7, {}},
        EdgeCase{"HexahedronAndPrism", 5, 6, {0, 1}}, EdgeCase{"PrismUpright", 5, 9, {1}},
        EdgeCase{"PrismQuadrangleDiagonal", 5, 10, {}}, EdgeCase{"PrismTriangleEdge", 9, 11, {1}},
        EdgeCase{"PyramidToItsApex", 4, 12, {2}},
        EdgeCase{"PyramidAndTetrahedronToTheApex", 1, 12, {2, 3}},
        EdgeCase{"PyramidBaseDiagonal", 2, 4, {}},
        EdgeCase{"OneNodeTwiceOnlyInTheTetrahedron", 1, 1, {3}}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

// Records read as the store's are tetrahedra of any length: any two of their ids.
TEST(EdgeOfEveryKind, StoreRecordsTakeAnyTwoIds) {
  Mesh mesh = mixedCells();
  // The same records now count any pair: 1 and 7, a body diagonal that matched nothing before,
  // give the hexahedron, and 2 and 4 give the hexahedron and the pyramid.
  mesh.kindRule = meshprobe::CellKindRule::StoreRecords;
  EXPECT_EQ(meshprobe::elementsByEdge(mesh, 1, 7), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(meshprobe::elementsByEdge(mesh, 2, 4), (std::vector<std::int32_t>{0, 2}));
}

// A quadratic cell's edge runs between its corners; its edge nodes are on the edge, not ends.
TEST(EdgeOfEveryKind, QuadraticCellsJoinTheirCorners) {
  Mesh mesh;
  mesh.coordinates.resize(3 * 21, 0.0);
  mesh.summits.assign(21, 0);
  mesh.elements = meshprobe::IdTable(20);
  std::vector<std::int32_t> hexahedron20(20);
  // Corner k, counted from 0, gets id k + 1, since id 0 is the placeholder; edge (6, 7) is
  // therefore the ids 7 and 8.
  for (std::int32_t k = 0; k < 20; ++k) hexahedron20[static_cast<std::size_t>(k)] = k + 1;
  mesh.elements.append(hexahedron20.data(), hexahedron20.size());
  mesh.materials = {1};
  // Our order: corners 1 to 8, then the node of edge (0, 1) as 9 and of (6, 7) as 20.
  EXPECT_EQ(meshprobe::elementsByEdge(mesh, 1, 2), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(meshprobe::elementsByEdge(mesh, 8, 7), (std::vector<std::int32_t>{0}));
  // Half an edge (corner 1 to its edge node 9), two edge nodes and a face diagonal must all match
  // nothing.
  EXPECT_EQ(meshprobe::elementsByEdge(mesh, 1, 9), (std::vector<std::int32_t>{}));
  EXPECT_EQ(meshprobe::elementsByEdge(mesh, 9, 20), (std::vector<std::int32_t>{}));
  EXPECT_EQ(meshprobe::elementsByEdge(mesh, 1, 3), (std::vector<std::int32_t>{}));
}

// Every node of several meshes, the placeholder and a node of no element among them.
class NeighboursOfOneNode : public testing::TestWithParam<const char*> {};

TEST_P(NeighboursOfOneNode, AreItsRowOfTheWholeAdjacency) {
  const Mesh mesh = meshprobe::read(testsupport::sourceDir() + "/meshes/" + GetParam());
  const meshprobe::Adjacency adjacency = meshprobe::neighbours(mesh);
  // Starts at 1 because row 0 is the placeholder, which neighboursOf refuses, as checked after the
  // loop.
  for (std::size_t node = 1; node < mesh.nodeCount(); ++node) {
    // A node's row runs from its offset up to, not including, the next node's; equal offsets give
    // an empty row, the case of a node in no element. Comparing vectors makes the order of the
    // neighbours count too.
    const std::vector<std::int32_t> row(adjacency.ids.begin() + adjacency.offsets[node],
                                        adjacency.ids.begin() + adjacency.offsets[node + 1]);
    EXPECT_EQ(meshprobe::neighboursOf(mesh, static_cast<std::int32_t>(node)), row) << node;
  }
  EXPECT_THROW(meshprobe::neighboursOf(mesh, 0), std::out_of_range);
}

INSTANTIATE_TEST_SUITE_P(Meshes, NeighboursOfOneNode,
                         testing::Values("cube.aneu", "box-2x2x2.neu", "box-3x2x1.aneu",
                                         "myfile.neu"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "box-2x2x2.neu" becomes "box_2x2x2_neu".
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '.' || c == '-') c = '_';
                           }
                           return name;
                         });

TEST(NeighboursOfOneNode, RefuseAMeshThatTheWholeAdjacencyRefuses) {
  Mesh mesh = cube();
  // The cube's last node id is 8, so 42 names no node. Asking for node 1 must fail as well,
  // whether or not the changed record holds node 1.
  mesh.elements.mutableIds()[5] = 42;
  EXPECT_THROW(meshprobe::neighbours(mesh), std::out_of_range);
  EXPECT_THROW(meshprobe::neighboursOf(mesh, 1), std::out_of_range);
}

}  // namespace
