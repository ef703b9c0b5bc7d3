// info and check on small meshes that each break one rule, and the JSON of both reports.

#include "meshprobe/Inspection.h"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "meshprobe/Mesh.h"
#include "meshprobe/MeshOperations.h"

namespace {

using testsupport::operator<<;  // cases print by name

using meshprobe::IdTable;
using meshprobe::Mesh;
using meshprobe::MeshCheck;
using Record = std::vector<std::int32_t>;

// Nodes 1 to 5: a tetrahedron on the origin and one more node beyond its slanted face; 6 to 9:
// four nodes in the plane z = 5, far from the others, for a flat element.
const std::vector<double> kPoints = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1,
                                     1, 5, 5, 5, 6, 5, 5, 5, 6, 5, 6, 6, 5};

// The part of a mesh that a case varies, as lists of node ids in kPoints. Records may differ in
// length or name nodes that do not exist, since breaking such rules is what the cases are for.
struct Fixture {
  std::vector<Record> elements;
  std::vector<Record> boundary;
  // Entries go by element position, so {1, 2} gives the two tetrahedra different materials and
  // turns their common face into an interface.
  std::vector<std::int32_t> materials;  // 1 for every element when empty
};

// Builds the mesh by hand, without reading a file. Coordinates are appended to what a new Mesh
// already holds, the placeholder node 0, so the first point of kPoints becomes node 1 and the ids
// in the records need no shift.
Mesh meshOf(const Fixture& fixture) {
  Mesh mesh;
  mesh.coordinates.insert(mesh.coordinates.end(), kPoints.begin(), kPoints.end());
  // One entry per node, the placeholder included: 30 coordinates give 10 entries.
  mesh.summits.assign(mesh.coordinates.size() / 3, 0);
  // The first record sets the width of the table. A fixture without elements has no first record
  // to ask, so it falls back to 4, the width for tetrahedra.
  mesh.elements =
      IdTable(fixture.elements.empty() ? 4 : static_cast<std::int32_t>(fixture.elements[0].size()));
  for (const Record& record : fixture.elements) mesh.elements.append(record.data(), record.size());
  mesh.materials = fixture.materials;
  // Keeps the materials the fixture gives and fills the rest with 1, so that there is one per
  // element, also when a case has appended elements.
  mesh.materials.resize(fixture.elements.size(), 1);
  mesh.boundary = IdTable(3);
  for (const Record& record : fixture.boundary) {
    mesh.boundary.append(record.data(), record.size());
    mesh.borders.push_back(1);
  }
  // Runs last, once the coordinates, the summit entries and both tables of records are in place.
  meshprobe::markSummits(mesh);
  return mesh;
}

// Two tetrahedra, positive by the right-hand rule, that share the face 2 3 4, with a boundary
// triangle on each of the six other faces: a valid mesh, which each case below breaks in one
// way. Nodes 6 to 9 are unused.
const Record kFirst = {1, 2, 3, 4};
// Shares three nodes with kFirst. Its right-hand volume is 2/6 = 1/3, against 1/6 for kFirst, so
// tests can tell the two apart by size.
const Record kSecond = {2, 3, 4, 5};
// The first three triangles lie on kFirst and the last three on kSecond. The face 2 3 4 is left
// out because both elements have it: 2 * 4 faces less 2 uses of the shared one leave these 6 open.
const std::vector<Record> kCover = {{1, 2, 3}, {1, 2, 4}, {1, 3, 4},
                                    {2, 3, 5}, {2, 4, 5}, {3, 4, 5}};

// Empty materials mean that meshOf gives both elements material 1, so the shared face is no
// interface unless a case says so.
Fixture valid() {
  return {{kFirst, kSecond}, kCover, {}};
}

// Applies the change to a fresh copy of the valid fixture, so that no case sees what another one
// did.
template <typename Change>
Fixture changed(Change change) {
  Fixture fixture = valid();
  change(fixture);
  return fixture;
}

// A change of the mesh after it is built (refining, moving nodes), or none.
using MeshChange = void (*)(Mesh&);

// Appends a node at (x, y, z) and returns its id.
std::int32_t addNode(Mesh& mesh, double x, double y, double z) {
  // Coordinates and summits grow together, since there must be one summit entry per node. The new
  // id is the last index: after three more coordinates nodeCount() has risen by one, and it counts
  // the placeholder node 0 too.
  mesh.coordinates.insert(mesh.coordinates.end(), {x, y, z});
  mesh.summits.push_back(0);
  return static_cast<std::int32_t>(mesh.nodeCount() - 1);
}

// The node of the first midpoint of element 0 of a refined fixture, that of its edge 1 2
// (0 0 0 to 1 0 0).
double* firstMidpoint(Mesh& mesh) {
  // Slot 4 is the first after the four corners, so the mesh must have been refined. Node n starts
  // at coordinate 3 * n, with no shift, because node 0 takes the first three. The pointer is good
  // only until coordinates are added, as the array may then move.
  return mesh.coordinates.data() + 3 * mesh.elements[0][4];
}

// One row of the table: the fixture is built by meshOf, then changed by `after` unless that is
// null, then checked with the options.
struct CheckCase {
  const char* name;
  Fixture fixture;
  MeshChange after;
  meshprobe::CheckOptions options;
  // Written by hand, not derived from the expected counts, so that the verdict of valid() is
  // tested as well as the numbers.
  bool valid;
  MeshCheck expected;  // every count; the options and the element count come from the case
};

std::ostream& operator<<(std::ostream& out, const CheckCase& c) {
  return out << c.name;
}

// Builds the expected report of a mesh whose other counts are all zero. The default of 4 unused
// nodes stands for nodes 6 to 9, which the valid fixture leaves alone. A case that uses some of
// them must pass its own number.
MeshCheck counts(std::int64_t interior, std::int64_t open, std::int64_t positive,
                 std::int64_t negative = 0, std::int64_t unused = 4) {
  MeshCheck check;
  check.interiorFaces = interior;
  check.openFaces = open;
  check.positiveElements = positive;
  check.negativeElements = negative;
  check.unusedNodes = unused;
  // Only right when every element is positive or negative. Flat, duplicate and rejected elements
  // are neither, which is why CheckTest replaces this number by the size of the table.
  check.elements = positive + negative;
  return check;
}

// Takes the report by value and returns the changed copy, so that a row of the table can set the
// one count that differs from the plain result.
template <typename Change>
MeshCheck with(MeshCheck check, Change change) {
  change(check);
  return check;
}

// The flags go by position: strict first, then the right-hand rule. Without the second, elements
// are only compared with each other.
const meshprobe::CheckOptions kDefault{};
const meshprobe::CheckOptions kStrict{true, false};
const meshprobe::CheckOptions kRightHand{false, true};

// A named function of the type MeshChange, so that the table can point to it for the case that
// refines and changes nothing else.
void refineOnly(Mesh& mesh) {
  meshprobe::refine(mesh);
}

// The rows are built while the program starts, in the order of definition within the file, so the
// fixtures, options and helper constants they use must stay above the table. In most rows the
// plain counts are 1 interior face, 6 open ones and 2 positive elements, and a broken record adds
// only to its own fault count.
const CheckCase kCheckCases[] = {
    {"Valid", valid(), nullptr, kDefault, true, counts(1, 6, 2)},
    {"UnusedNodesAreFaultsUnderStrict", valid(), nullptr, kStrict, false, counts(1, 6, 2)},
    {"InvertedElement", changed([](Fixture& f) { f.elements[1] = {3, 2, 4, 5}; }), nullptr,
     kDefault, false, with(counts(1, 6, 1, 1), [](MeshCheck& c) { c.invertedElements = 1; })},
    {"AllInvertedIsConsistent", changed([](Fixture& f) {
       // Swapping the first two ids of a tetrahedron turns its sign. With both swapped the
       // elements still agree with each other, which is enough under the default options.
       f.elements = {{2, 1, 3, 4}, {3, 2, 4, 5}};
     }),
     nullptr, kDefault, true, counts(1, 6, 0, 2)},
    {"AllInvertedByTheRightHandRule", changed([](Fixture& f) {
       f.elements = {{2, 1, 3, 4}, {3, 2, 4, 5}};
     }),
     nullptr, kRightHand, false, with(counts(1, 6, 0, 2), [](MeshCheck& c) {
       // The same mesh as in the case before, but the sign is now fixed in advance, so each of the
       // two negative elements counts as inverted.
       c.invertedElements = 2;
     })},
    {"MostlyNegativeInvertsThePositiveOne", changed([](Fixture& f) {
       // The third element has node 2 in common with the others but no face, so the interior count
       // stays at 1 and its four faces are open: 6 + 4 = 10. Of the spare nodes only 9 stays
       // unused.
       f.elements = {{2, 1, 3, 4}, {3, 2, 4, 5}, {7, 6, 8, 2}};  // the third one apart, positive
       f.boundary.insert(f.boundary.end(), {{6, 7, 8}, {6, 7, 2}, {6, 8, 2}, {7, 8, 2}});
     }),
     nullptr, kDefault, false, with(counts(1, 10, 1, 2, 1), [](MeshCheck& c) {
       // The majority sets the expected sign: with two negative elements and one positive, it is
       // the positive one that counts as inverted.
       c.invertedElements = 1;
     })},
    {"FaceSharedByThree", changed([](Fixture& f) {
       // Three elements have 12 faces. Three of these are the same face 2 3 4, which is then
       // neither interior nor open, so the counts are 0 interior and 9 open. Node 9 is now used,
       // which leaves 3 unused.
       f.elements.push_back({2, 3, 4, 9});  // a third element on the face 2 3 4
       // Covers the three open faces of the new element, so that the overshared face stays the
       // only finding besides the unused nodes.
       f.boundary.insert(f.boundary.end(), {{2, 3, 9}, {2, 4, 9}, {3, 4, 9}});
     }),
     nullptr, kDefault, false, with(counts(0, 9, 3, 0, 3), [](MeshCheck& c) {
       // Counts faces, not the elements that meet there: one face with three elements gives 1.
       c.oversharedFaces = 1;
     })},
    {"MissingBoundaryTriangleIsANote", changed([](Fixture& f) { f.boundary.pop_back(); }), nullptr,
     kDefault, true, with(counts(1, 6, 2), [](MeshCheck& c) { c.uncoveredOpenFaces = 1; })},
    {"MissingBoundaryTriangleUnderStrict", changed([](Fixture& f) { f.boundary.pop_back(); }),
     nullptr, kStrict, false,
     with(counts(1, 6, 2), [](MeshCheck& c) { c.uncoveredOpenFaces = 1; })},
    {"NoBoundaryAtAll", changed([](Fixture& f) { f.boundary.clear(); }), nullptr, kDefault, true,
     with(counts(1, 6, 2), [](MeshCheck& c) { c.uncoveredOpenFaces = 6; })},
    {"BoundaryTriangleInsideOneMaterial", changed([](Fixture& f) {
       // Names the shared face 2 3 4 in reverse, as a face is recognized by its nodes in any
       // order. With the same material on both sides the triangle lies inside one body, which is a
       // note and leaves the mesh valid.
       f.boundary.push_back({4, 3, 2});
     }),
     nullptr, kDefault, true,
     with(counts(1, 6, 2), [](MeshCheck& c) { c.interiorBoundaryElements = 1; })},
    {"BoundaryTriangleBetweenTwoMaterials", changed([](Fixture& f) {
       f.boundary.push_back({4, 3, 2});
       // The triangle is the same as in the case before. Only the differing materials move it from
       // the interior boundary elements to the interface faces.
       f.materials = {1, 2};
     }),
     nullptr, kDefault, true, with(counts(1, 6, 2), [](MeshCheck& c) { c.interfaceFaces = 1; })},
    {"InterfaceUnderStrict", changed([](Fixture& f) {
       f.boundary.push_back({4, 3, 2});
       f.materials = {1, 2};
     }),
     nullptr, kStrict, false, with(counts(1, 6, 2), [](MeshCheck& c) { c.interfaceFaces = 1; })},
    {"BoundaryTriangleOnNoFace", changed([](Fixture& f) { f.boundary.push_back({1, 2, 5}); }),
     nullptr, kDefault, false,
     with(counts(1, 6, 2), [](MeshCheck& c) { c.boundaryElementsOnNoFace = 1; })},
    {"RepeatedIdInAnElement", changed([](Fixture& f) { f.elements.push_back({1, 2, 2, 3}); }),
     nullptr, kDefault, false, with(counts(1, 6, 2), [](MeshCheck& c) { c.repeatedNodeIds = 1; })},
    {"RepeatedIdInABoundaryTriangle", changed([](Fixture& f) { f.boundary.push_back({1, 1, 2}); }),
     nullptr, kDefault, false, with(counts(1, 6, 2), [](MeshCheck& c) { c.repeatedNodeIds = 1; })},
    {"UndefinedNode", changed([](Fixture& f) { f.elements.push_back({1, 2, 3, 99}); }), nullptr,
     kDefault, false, with(counts(1, 6, 2), [](MeshCheck& c) { c.undefinedNodeIds = 1; })},
    {"PlaceholderNodeIsUndefined", changed([](Fixture& f) { f.elements.push_back({0, 1, 2, 3}); }),
     nullptr, kDefault, false,
     with(counts(1, 6, 2), [](MeshCheck& c) { c.undefinedNodeIds = 1; })},
    {"UndefinedNodeInABoundaryTriangle", changed([](Fixture& f) {
       // A negative id is as undefined as one past the last node. The triangle is counted under
       // that fault only, not also as lying on no face.
       f.boundary.push_back({1, 2, -4});
     }),
     nullptr, kDefault, false,
     with(counts(1, 6, 2), [](MeshCheck& c) { c.undefinedNodeIds = 1; })},
    {"DuplicateElementInAnotherOrder", changed([](Fixture& f) {
       // The same four nodes as kFirst. The copy adds no faces and no sign, so the counts stay at
       // 1, 6 and 2; otherwise the face 2 3 4 would have three elements and be overshared.
       f.elements.push_back({4, 3, 2, 1});
     }),
     nullptr, kDefault, false,
     with(counts(1, 6, 2), [](MeshCheck& c) { c.duplicateElements = 1; })},
    {"DuplicateOfTheSecondElementTwice", changed([](Fixture& f) {
       // Both copies repeat the same element, once reversed and once in its own order. Each copy
       // counts, the first occurrence does not, hence 2.
       f.elements.push_back({5, 4, 3, 2});
       f.elements.push_back({2, 3, 4, 5});
     }),
     nullptr, kDefault, false,
     with(counts(1, 6, 2), [](MeshCheck& c) { c.duplicateElements = 2; })},
    {"FlatElement", changed([](Fixture& f) {
       // All four nodes have z = 5, so the volume is 0 and the element is neither positive nor
       // negative. Its faces still count, 6 + 4 = 10 open ones, and no node is left unused.
       f.elements.push_back({6, 7, 8, 9});
       f.boundary.insert(f.boundary.end(), {{6, 7, 8}, {6, 7, 9}, {6, 8, 9}, {7, 8, 9}});
     }),
     nullptr, kDefault, false, with(counts(1, 10, 2, 0, 0), [](MeshCheck& c) {
       c.zeroVolumeElements = 1;
     })},
    {"BoundaryWithAFourthIdAsNeuWritesIt", changed([](Fixture& f) {
       // Turns {1, 2, 3} into {1, 2, 3, 1}. The fourth id must not be taken for a repeated node,
       // so the counts are those of the valid mesh.
       for (Record& triangle : f.boundary) triangle.push_back(triangle[0]);
     }),
     nullptr, kDefault, true, counts(1, 6, 2)},
    {"Empty", Fixture{}, nullptr, kDefault, false, counts(0, 0, 0, 0, 9)},
    {"Refined", valid(), refineOnly, kDefault, true, counts(1, 6, 2)},
    {"MidpointMovedWithinItsEdgesLength", valid(),
     [](Mesh& mesh) {
       meshprobe::refine(mesh);
       // The midpoint starts at (0.5, 0, 0) and goes to (0.5, 0.99, 0), just inside the distance
       // that still passes.
       firstMidpoint(mesh)[1] = 0.99;  // 0.99 from the middle of an edge of length 1
     },
     kDefault, true, counts(1, 6, 2)},
    {"MidpointFarAway", valid(),
     [](Mesh& mesh) {
       meshprobe::refine(mesh);
       firstMidpoint(mesh)[0] = 1e21;
     },
     kDefault, false, with(counts(1, 6, 2), [](MeshCheck& c) { c.misplacedMidpoints = 1; })},
    {"MidpointNotFinite", valid(),
     [](Mesh& mesh) {
       meshprobe::refine(mesh);
       // Every ordered comparison with NaN is false, so a test that only asks whether the distance
       // is too large would let this midpoint pass. The case keeps it among the misplaced ones.
       firstMidpoint(mesh)[2] = std::nan("");
     },
     kDefault, false, with(counts(1, 6, 2), [](MeshCheck& c) { c.misplacedMidpoints = 1; })},
    {"TwoMidpointsOnOneEdge", valid(),
     [](Mesh& mesh) {
       meshprobe::refine(mesh);
       // Element 1 is 2 3 4 5: its first midpoint is that of the edge 2 3, shared with
       // element 0 and two boundary triangles; its own copy, in the right place.
       const std::int32_t copy = addNode(mesh, 0.5, 0.5, 0);
       // Records of a refined mesh are 10 ids wide, so element 1 starts at 10 and its first
       // midpoint is at 10 + 4. Element 0 keeps the old node, so the edge 2 3 has two midpoints
       // while the corners, and with them the shared face, stay as they were.
       mesh.elements.mutableIds()[10 + 4] = copy;
     },
     kDefault, false, with(counts(1, 6, 2), [](MeshCheck& c) { c.mismatchedMidpoints = 1; })},
};

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

// Runs one row of the table and compares the whole report, so a fault that shows up under a second
// heading fails the case too.
TEST_P(CheckTest, FindsExactlyTheBrokenRule) {
  const CheckCase& c = GetParam();
  Mesh mesh = meshOf(c.fixture);
  if (c.after != nullptr) c.after(mesh);
  const MeshCheck found = meshprobe::check(mesh, c.options);
  // The rows leave out what follows from the case itself, and it is filled in here. The element
  // count is that of the table, records with faults included: the flat element makes it 3 where
  // counts() has 2.
  MeshCheck expected = c.expected;
  expected.strict = c.options.strict;
  expected.rightHandRule = c.options.rightHandRule;
  expected.elements = static_cast<std::int64_t>(mesh.elements.size());
  // The JSON holds every count, so that a difference shows by name.
  EXPECT_EQ(meshprobe::checkJson(found), meshprobe::checkJson(expected));
  // Tested against the hand-written value, because the two reports would still agree if valid()
  // judged both of them wrongly.
  EXPECT_EQ(found.valid(), c.valid);
}

// GoogleTest builds the test names from these strings, so each must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, CheckTest, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Cells of every kind: a unit cube as one hexahedron (gmsh's order, positive), with a pyramid
// on its top face or two tetrahedra that split that face along a diagonal.
struct MixedCase {
  const char* name;
  std::vector<Record> elements;
  // May be empty; then every open face is uncovered, which is a note and does not make the mesh
  // invalid.
  std::vector<Record> boundary;
  bool valid;
  MeshCheck expected;
};

std::ostream& operator<<(std::ostream& out, const MixedCase& c) {
  return out << c.name;
}

// Nodes 1 to 4 go round the bottom of the cube, 5 to 8 stand above them in the same order, and 9
// is at (0.5, 0.5, 2), one above the middle of the top.
const std::vector<double> kCube = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1,   0,   0, 0,
                                   1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0.5, 0.5, 2};
const Record kHexahedron = {1, 2, 3, 4, 5, 6, 7, 8};
const std::vector<Record> kCubeSides = {{1, 4, 3, 2}, {1, 2, 6, 5}, {2, 3, 7, 6},
                                        {3, 4, 8, 7}, {4, 1, 5, 8}, {5, 6, 7, 8}};

// The counterpart of meshOf for cells of several kinds. The width of each table comes from its
// first record, so the longest element, here the hexahedron, must come first, and a case needs at
// least one element.
Mesh mixedMeshOf(const MixedCase& c) {
  Mesh mesh;
  mesh.coordinates.insert(mesh.coordinates.end(), kCube.begin(), kCube.end());
  mesh.summits.assign(mesh.coordinates.size() / 3, 0);
  mesh.elements = IdTable(static_cast<std::int32_t>(c.elements[0].size()));
  for (const Record& record : c.elements) mesh.elements.append(record.data(), record.size());
  mesh.materials.assign(c.elements.size(), 1);
  // The quadrangles need a width of 4. Without a boundary there is no record to measure, and 3 is
  // used.
  mesh.boundary = IdTable(c.boundary.empty() ? 3 : static_cast<std::int32_t>(c.boundary[0].size()));
  for (const Record& record : c.boundary) mesh.boundary.append(record.data(), record.size());
  mesh.borders.assign(c.boundary.size(), 1);
  meshprobe::markSummits(mesh);
  return mesh;
}

// Like counts() but without negative elements and with the uncovered faces given, since most of
// these cases have no boundary. Node 9 is the unused one when the hexahedron stands alone.
MeshCheck mixed(std::int64_t interior, std::int64_t open, std::int64_t positive,
                std::int64_t uncovered, std::int64_t unused) {
  MeshCheck check = counts(interior, open, positive, 0, unused);
  check.uncoveredOpenFaces = uncovered;
  return check;
}

// A hexahedron has 6 faces and a pyramid 5, so sharing one leaves 11 - 2 = 9 open. The two
// tetrahedra share the face 5 7 9, which is the 1 interior face, but the square on top matches
// neither triangle below them. All three stay open, 6 + 3 + 3 = 12, and the square counts once as
// nonconforming.
const MixedCase kMixedCases[] = {
    {"HexahedronCoveredByQuadrangles", {kHexahedron}, kCubeSides, true, mixed(0, 6, 1, 0, 1)},
    {"HexahedronAndPyramidConform", {kHexahedron, {5, 6, 7, 8, 9}}, {}, true, mixed(1, 9, 2, 9, 0)},
    {"PyramidInvertedAgainstTheHexahedron",
     {kHexahedron, {5, 8, 7, 6, 9}},
     {},
     false,
     with(mixed(1, 9, 1, 9, 0),
          [](MeshCheck& c) {
            // The base 5 8 7 6 runs the other way round, which turns the sign of the pyramid but
            // not the face it shares, so that one is still interior.
            c.negativeElements = 1;
            c.invertedElements = 1;
            c.elements = 2;
          })},
    {"TetrahedraSplittingTheHexahedronsFace",
     {kHexahedron, {5, 6, 7, 9}, {5, 7, 8, 9}},
     {},
     false,
     with(mixed(1, 12, 3, 12, 0), [](MeshCheck& c) { c.nonconformingFaces = 1; })},
    {"QuadrangleOnNoFace",
     {kHexahedron},
     {{1, 2, 3, 9}},
     false,
     with(mixed(0, 6, 1, 6, 0), [](MeshCheck& c) { c.boundaryElementsOnNoFace = 1; })},
    {"DuplicateHexahedronInAnotherOrder",
     {kHexahedron, {5, 6, 7, 8, 1, 2, 3, 4}},
     {},
     false,
     with(mixed(0, 6, 1, 6, 1),
          [](MeshCheck& c) {
            // The copy starts with the top of the cube, which would make it negative. As a
            // duplicate it is left out of the signs and the faces, so only this count changes.
            c.duplicateElements = 1;
            c.elements = 2;
          })},
};

class MixedCheckTest : public ::testing::TestWithParam<MixedCase> {};

TEST_P(MixedCheckTest, FindsExactlyTheBrokenRule) {
  const MixedCase& c = GetParam();
  const Mesh mesh = mixedMeshOf(c);
  const MeshCheck found = meshprobe::check(mesh);
  MeshCheck expected = c.expected;
  expected.elements = static_cast<std::int64_t>(mesh.elements.size());
  EXPECT_EQ(meshprobe::checkJson(found), meshprobe::checkJson(expected));
  EXPECT_EQ(found.valid(), c.valid);
}

INSTANTIATE_TEST_SUITE_P(CellKinds, MixedCheckTest, ::testing::ValuesIn(kMixedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Tests valid() and orientation() on reports made by hand, without a mesh, so that a failure here
// points to the rules and not to the counting.
TEST(CheckRules, ValidityAndOrientationFollowTheCounts) {
  EXPECT_TRUE(counts(1, 6, 2).valid());
  EXPECT_EQ(counts(1, 6, 2).orientation(), "positive");
  EXPECT_EQ(counts(1, 6, 0, 2).orientation(), "negative");
  EXPECT_TRUE(counts(1, 6, 0, 2).valid());
  EXPECT_EQ(counts(1, 6, 1, 1).orientation(), "mixed");
  EXPECT_EQ(counts(0, 0, 0, 0).orientation(), "none");
  EXPECT_FALSE(with(counts(1, 6, 2), [](MeshCheck& c) { c.duplicateElements = 1; }).valid());
  // The 4 unused nodes that counts() assumes are a note by default and a fault under strict; the
  // next line has none and passes.
  EXPECT_FALSE(with(counts(1, 6, 2), [](MeshCheck& c) { c.strict = true; }).valid());
  EXPECT_TRUE(with(counts(1, 6, 2, 0, 0), [](MeshCheck& c) { c.strict = true; }).valid());
}

// Appends records shorter than their tables: three ids among tetrahedra and two among triangles. A
// material and a border go with them, so that those lists keep one entry per record.
TEST(Check, CountsRecordsWithTooFewIds) {
  Mesh mesh = meshOf(valid());
  const std::int32_t triangle[] = {1, 2, 3};
  mesh.elements.append(triangle, 3);
  mesh.materials.push_back(1);
  const std::int32_t pair[] = {1, 2};
  mesh.boundary.append(pair, 2);
  mesh.borders.push_back(1);
  const MeshCheck found = meshprobe::check(mesh);
  // One element and one boundary element, added up in one count. The triangle 1 2 3 adds no face
  // to the valid part, so the interior count is still 1.
  EXPECT_EQ(found.tooFewNodeIds, 2);
  EXPECT_EQ(found.interiorFaces, 1);
  EXPECT_FALSE(found.valid());
}

// Midpoint ids follow the corners: a refined mesh has the faces of the linear one.
TEST(Check, FindsARefinedMeshValid) {
  Mesh mesh = meshOf(valid());
  meshprobe::refine(mesh);
  // Four corners and six midpoints, one per edge. Without this width the rest would only test the
  // linear mesh again.
  ASSERT_EQ(mesh.elements.width(), 10);
  const MeshCheck found = meshprobe::check(mesh);
  EXPECT_TRUE(found.valid());
  EXPECT_EQ(found.interiorFaces, 1);
  EXPECT_EQ(found.openFaces, 6);
}

// Many faces: the table grows past its first guess without losing any.
TEST(Check, KeepsEveryFaceOfAMeshLargerThanItsFirstGuess) {
  // Only the frame of this mesh is kept. Both tables, the materials, the borders and the
  // coordinates are replaced, and the summits are sized again once the new nodes exist.
  Mesh mesh = meshOf(valid());
  mesh.boundary = IdTable(3);
  mesh.borders.clear();
  // A strip of tetrahedra 1..n, each sharing one face with the next; with no boundary at all.
  mesh.elements = IdTable(4);
  mesh.materials.clear();
  // Leaves the three coordinates of the placeholder node 0, so that the first node added below
  // gets id 1.
  mesh.coordinates.assign(3, 0.0);
  const int count = 20000;
  // The last tetrahedron starts at node `count` and reaches three further, hence count + 3 nodes.
  for (int node = 1; node <= count + 3; ++node) {
    mesh.coordinates.insert(mesh.coordinates.end(),
                            {static_cast<double>(node), static_cast<double>(node % 2),
                             static_cast<double>((node / 2) % 2 + node % 3)});
  }
  mesh.summits.assign(mesh.coordinates.size() / 3, 0);
  for (int first = 1; first <= count; ++first) {
    const std::int32_t ids[] = {first, first + 1, first + 2, first + 3};
    mesh.elements.append(ids, 4);
    mesh.materials.push_back(1);
  }
  const MeshCheck found = meshprobe::check(mesh);
  // Tetrahedron n and the next one share the nodes n + 1 to n + 3, which gives 19999 interior
  // faces. Of the 80000 faces of all elements these take up two each, so 80000 - 39998 = 40002 are
  // open.
  EXPECT_EQ(found.interiorFaces, count - 1);
  EXPECT_EQ(found.openFaces, 4 * count - 2 * (count - 1));
  EXPECT_EQ(found.uncoveredOpenFaces, found.openFaces);
}

TEST(Info, ReportsSizesExtentMaterialsBordersAndVolumes) {
  Fixture fixture = valid();
  Mesh mesh = meshOf(fixture);
  // Given out of order, as the report must list materials by ascending id: -1 comes first, with
  // the 1/3 of the second element, then 3 with the 1/6 of the first.
  mesh.materials = {3, -1};
  // The first three triangles of kCover lie on kFirst and the last three on kSecond. Nodes 2, 3
  // and 4 are on both borders and count in each.
  mesh.borders = {2, 2, 2, 7, 7, 7};
  const meshprobe::MeshInfo info = meshprobe::info(mesh);
  EXPECT_EQ(info.nodes, 9);
  EXPECT_EQ(info.elements, 2);
  EXPECT_EQ(info.boundaryElements, 6);
  EXPECT_EQ(info.nodesPerElement, 4);
  EXPECT_EQ(info.nodesPerBoundaryElement, 3);
  ASSERT_TRUE(info.boundingBox);
  EXPECT_EQ(info.boundingBox->min, (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(info.boundingBox->max, (std::array<double, 3>{6, 6, 5}));
  ASSERT_EQ(info.materials.size(), 2u);
  EXPECT_EQ(info.materials[0].id, -1);
  EXPECT_EQ(info.materials[0].elements, 1);
  EXPECT_EQ(info.materials[0].volume, 1.0 / 3.0);
  EXPECT_EQ(info.materials[1].id, 3);
  EXPECT_EQ(info.materials[1].volume, 1.0 / 6.0);
  ASSERT_EQ(info.borders.size(), 2u);
  EXPECT_EQ(info.borders[0].id, 2);
  EXPECT_EQ(info.borders[0].boundaryElements, 3);
  EXPECT_EQ(info.borders[0].nodes, 4);  // 1, 2, 3, 4
  EXPECT_EQ(info.borders[1].nodes, 4);  // 2, 3, 4, 5
  // Compared with a tolerance, since the order in which the volumes are added may change the last
  // bits.
  EXPECT_DOUBLE_EQ(info.totalVolume, info.materials[0].volume + info.materials[1].volume);
  EXPECT_EQ(info.positiveElements, 2);
  EXPECT_EQ(info.invertedElements, 0);
  EXPECT_EQ(info.zeroVolumes, 0);
  EXPECT_EQ(*info.minVolume, 1.0 / 6.0);
  EXPECT_EQ(*info.maxVolume, 1.0 / 3.0);
  EXPECT_EQ(info.unusedNodes, 4);  // 6 to 9
}

// Signs by the right-hand rule, sizes positive: the smallest element is the smallest in size.
TEST(Info, CountsSignsFlatElementsAndNothingForAnEmptyMesh) {
  Mesh mesh = meshOf(changed([](Fixture& f) {
    // In order: negative of size 1/6, flat, positive of size 1/6, negative of size 1/3. The first
    // and third have the same nodes, yet both are measured, as info does not look for duplicates
    // the way check does.
    f.elements = {{2, 1, 3, 4}, {6, 7, 8, 9}, {1, 2, 3, 4}, {3, 2, 4, 5}};
  }));
  const meshprobe::MeshInfo info = meshprobe::info(mesh);
  EXPECT_EQ(info.positiveElements, 1);
  EXPECT_EQ(info.invertedElements, 2);
  EXPECT_EQ(info.zeroVolumes, 1);
  EXPECT_EQ(*info.minVolume, 0.0);
  EXPECT_EQ(*info.maxVolume, 1.0 / 3.0);
  // The sum of the sizes, 1/6 + 0 + 1/6 + 1/3. With signs the first and third would cancel and the
  // total would be -1/3.
  EXPECT_EQ(info.totalVolume, 4.0 / 6.0);
  EXPECT_EQ(meshprobe::rightHandVolume(mesh, 0), -meshprobe::volume(mesh, 0));
  EXPECT_EQ(info.flatElements, static_cast<std::int64_t>(meshprobe::isFlat(mesh, 0)) +
                                   meshprobe::isFlat(mesh, 1) + meshprobe::isFlat(mesh, 2) +
                                   meshprobe::isFlat(mesh, 3));

  // A new Mesh holds just the placeholder node, which does not count, so the report has 0 nodes
  // and its optional values stay unset.
  const meshprobe::MeshInfo empty = meshprobe::info(Mesh{});
  EXPECT_EQ(empty.nodes, 0);
  EXPECT_FALSE(empty.boundingBox);
  EXPECT_FALSE(empty.minVolume);
  EXPECT_TRUE(empty.materials.empty());
}

// An element that names one node twice has a volume (0) but no flatness: it is counted, and
// the report goes on; flatElements() calls it not flat.
TEST(Info, CountsElementsRepeatingANodeAndGoesOn) {
  const Mesh mesh = meshOf(changed([](Fixture& f) { f.elements.push_back({1, 1, 1, 1}); }));
  const meshprobe::MeshInfo info = meshprobe::info(mesh);
  EXPECT_EQ(info.elementsRepeatingANode, 1);
  EXPECT_EQ(info.zeroVolumes, 1);
  // One flag per element, and none is set: neither the two valid ones nor the element that has no
  // flatness.
  EXPECT_EQ(meshprobe::flatElements(mesh), (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_NE(meshprobe::infoText(info).find("\nelements repeating a node: 1\n"), std::string::npos);
}

// The box is of the file's nodes: the placeholder node 0 at the origin is none of them.
TEST(Info, BoundingBoxLeavesOutThePlaceholderNode) {
  Mesh mesh = meshOf(valid());
  // Starts at 3 to leave node 0 at the origin. If the box took it in, the smallest corner would be
  // 0 0 0 and not 10 10 10.
  for (std::size_t k = 3; k < mesh.coordinates.size(); ++k) mesh.coordinates[k] += 10;
  const meshprobe::MeshInfo info = meshprobe::info(mesh);
  ASSERT_TRUE(info.boundingBox);
  EXPECT_EQ(info.boundingBox->min, (std::array<double, 3>{10, 10, 10}));
  EXPECT_EQ(info.boundingBox->max, (std::array<double, 3>{16, 16, 15}));
}

// Names, paths and kinds in the text report show their control bytes as \xNN.
TEST(Reports, TextShowsControlBytesEscaped) {
  meshprobe::MeshInfo info = meshprobe::info(Mesh{});
  info.file = "a\x1b[2J.msh";
  info.physicalNames.push_back({3, 1, "\x1b]0;pwned\x07"});
  const std::string text = meshprobe::infoText(info);
  // The doubled backslash looks for the four characters \x1b as text; the last expectation makes
  // sure that the byte itself occurs nowhere in the report.
  EXPECT_NE(text.find("file: a\\x1b[2J.msh\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"\\x1b]0;pwned\\x07\""), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

TEST(Info, NamesTheElementThatHasNoVolume) {
  // Node 99 does not exist. Where check counts such an element and goes on, info throws and names
  // it; positions count from 0, so the third element is at 2.
  const Mesh mesh = meshOf(changed([](Fixture& f) { f.elements.push_back({1, 2, 3, 99}); }));
  try {
    meshprobe::info(mesh);
    FAIL() << "no error";
  } catch (const std::out_of_range& error) {
    // rfind with position 0 only tries the start of the message, so this asks for a prefix and
    // leaves the reason after it open.
    EXPECT_EQ(std::string(error.what()).rfind("the element at position 2 has no volume: ", 0), 0u)
        << error.what();
  }
}

// The area of a border is that of the triangles of its records' first three ids, whatever
// follows them: NEU's repeated first id, a quadratic triangle's midpoints.
struct AreaCase {
  const char* name;
  std::vector<Record> boundary;  // all on one border, nodes of kAreaPoints
  double area;
};

// Nodes 1 to 6: a right triangle of legs 3 and 4 in the plane z = 0 (area 6), a node above its
// corner, and two nodes anywhere, standing in for midpoints.
const std::vector<double> kAreaPoints = {0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 1, 7, 7, 7, 9, 9, 9};

class BorderArea : public testing::TestWithParam<AreaCase> {};

// The mesh has no elements at all: the areas need only the boundary and the coordinates. All
// records go on border 4, so the report has one border with their sum.
TEST_P(BorderArea, IsTheSumOfItsTrianglesAreas) {
  Mesh mesh;
  mesh.coordinates.insert(mesh.coordinates.end(), kAreaPoints.begin(), kAreaPoints.end());
  mesh.summits.assign(mesh.coordinates.size() / 3, 0);
  mesh.boundary = IdTable(static_cast<std::int32_t>(GetParam().boundary[0].size()));
  for (const Record& record : GetParam().boundary) {
    mesh.boundary.append(record.data(), record.size());
    mesh.borders.push_back(4);
  }
  const meshprobe::MeshInfo info = meshprobe::info(mesh);
  ASSERT_EQ(info.borders.size(), 1u);
  EXPECT_DOUBLE_EQ(info.borders[0].area, GetParam().area);
  // The area is read back from the JSON too, so that a value rounded on its way into the report
  // would show.
  const nlohmann::json json = nlohmann::json::parse(meshprobe::infoJson(info));
  EXPECT_DOUBLE_EQ(json["borders"][0]["area"].get<double>(), GetParam().area);
}

INSTANTIATE_TEST_SUITE_P(
    Info, BorderArea,
    testing::Values(AreaCase{"RightTriangle", {{1, 2, 3}}, 6.0},
                    AreaCase{"EitherOrientation", {{1, 3, 2}}, 6.0},
                    AreaCase{"NeuRecordRepeatingItsFirstId", {{1, 2, 3, 1}}, 6.0},
                    AreaCase{"QuadraticTriangleByItsCorners", {{1, 2, 3, 5, 6, 5}}, 6.0},
                    // (3, 0, 0) x (0, 0, 1) has length 3.
                    AreaCase{"UprightTriangle", {{1, 2, 4}}, 1.5},
                    AreaCase{"TwoTrianglesAdd", {{1, 2, 3}, {1, 2, 4}}, 7.5},
                    AreaCase{"DegenerateTriangle", {{1, 2, 2}}, 0.0}),
    [](const testing::TestParamInfo<AreaCase>& info) { return info.param.name; });

TEST(Info, NamesTheBoundaryElementThatHasNoArea) {
  // The six triangles of kCover are at positions 0 to 5, so the one added here is at 6. The
  // elements are all valid, which leaves the boundary as the only thing that can throw.
  const Mesh mesh = meshOf(changed([](Fixture& f) { f.boundary.push_back({1, 2, 99}); }));
  try {
    meshprobe::info(mesh);
    FAIL() << "no error";
  } catch (const std::out_of_range& error) {
    EXPECT_EQ(
        std::string(error.what()).rfind("the boundary element at position 6 has no area: ", 0), 0u)
        << error.what();
  }
}

// Collects the keys of one level. Comparing sets ignores the order but fails on a missing key as
// well as on an extra one, so a new key in a report must be added to the lists below.
std::set<std::string> keysOf(const nlohmann::json& object) {
  std::set<std::string> keys;
  for (const auto& item : object.items()) keys.insert(item.key());
  return keys;
}

TEST(Reports, JsonHasTheDocumentedKeys) {
  meshprobe::MeshInfo info = meshprobe::info(meshOf(valid()));
  // info sees only a mesh, so the file name and format are filled in by its caller.
  info.file = "two.aneu";
  info.format = "aneu";
  // The variable has the name of the function that fills it, so the call must be qualified; the
  // bare name would already mean the variable.
  const nlohmann::json infoJson = nlohmann::json::parse(meshprobe::infoJson(info));
  EXPECT_EQ(keysOf(infoJson),
            (std::set<std::string>{"file", "format", "nodes", "elements", "boundary_elements",
                                   "nodes_per_element", "nodes_per_boundary_element",
                                   "bounding_box", "materials", "borders", "volume",
                                   "flat_elements", "elements_repeating_a_node", "unused_nodes",
                                   "physical_names", "cells", "skipped_cells"}));
  EXPECT_EQ(infoJson["file"], "two.aneu");
  EXPECT_EQ(infoJson["bounding_box"]["max"], nlohmann::json::array({6.0, 6.0, 5.0}));
  EXPECT_EQ(keysOf(infoJson["materials"][0]), (std::set<std::string>{"id", "elements", "volume"}));
  EXPECT_EQ(keysOf(infoJson["borders"][0]),
            (std::set<std::string>{"id", "boundary_elements", "nodes", "area"}));
  EXPECT_EQ(keysOf(infoJson["volume"]),
            (std::set<std::string>{"total", "min", "max", "positive", "inverted", "zero"}));
  EXPECT_EQ(infoJson["unused_nodes"], 4);

  const nlohmann::json checkJson =
      nlohmann::json::parse(meshprobe::checkJson(meshprobe::check(meshOf(valid()))));
  EXPECT_EQ(keysOf(checkJson),
            (std::set<std::string>{"valid", "strict", "right_hand_rule", "elements",
                                   "interior_faces", "open_faces", "positive_elements",
                                   "negative_elements", "orientation", "faults", "notes"}));
  EXPECT_EQ(keysOf(checkJson["faults"]),
            (std::set<std::string>{"overshared_faces", "undefined_node_ids", "repeated_node_ids",
                                   "too_few_node_ids", "duplicate_elements", "zero_volume_elements",
                                   "inverted_elements", "boundary_elements_on_no_face",
                                   "nonconforming_faces", "mismatched_midpoints",
                                   "misplaced_midpoints", "empty_mesh"}));
  EXPECT_EQ(keysOf(checkJson["notes"]),
            (std::set<std::string>{"uncovered_open_faces", "interface_faces",
                                   "interior_boundary_elements", "unused_nodes"}));
  EXPECT_EQ(checkJson["valid"], true);
  EXPECT_EQ(checkJson["orientation"], "positive");
  EXPECT_EQ(checkJson["open_faces"], 6);
}

TEST(Reports, NamesThatAreNotUtf8AreShownNotRefused) {
  meshprobe::MeshInfo info = meshprobe::info(Mesh{});
  // The byte ff cannot occur in UTF-8. The report must still be valid JSON, so it appears as the
  // replacement character U+FFFD, the bytes ef bf bd.
  info.physicalNames.push_back({3, 1, "steel\xff"});
  const nlohmann::json json = nlohmann::json::parse(meshprobe::infoJson(info));
  EXPECT_EQ(json["physical_names"][0]["name"], "steel\xef\xbf\xbd");
  EXPECT_EQ(json["physical_names"][0]["tag"], 1);
}

// Finite coordinates near the largest double make volumes beyond it: reported as "inf", since
// null says that nothing was measured.
TEST(Reports, VolumesBeyondTheLargestDoubleAreInfNotNull) {
  Mesh mesh = meshOf(valid());
  // A volume grows with the cube of the scale, so 1e150 takes it to about 1e450, beyond the
  // largest double of about 1.8e308, while the coordinates themselves stay finite.
  for (double& coordinate : mesh.coordinates) coordinate *= 1e150;
  const nlohmann::json json = nlohmann::json::parse(meshprobe::infoJson(meshprobe::info(mesh)));
  EXPECT_EQ(json["volume"]["total"], "inf");
  EXPECT_EQ(json["volume"]["max"], "inf");
  EXPECT_EQ(json["materials"][0]["volume"], "inf");
  EXPECT_EQ(json["borders"][0]["area"], "inf");
}

TEST(Reports, EmptyMeshGivesNullsWhereThereIsNothingToMeasure) {
  const nlohmann::json json = nlohmann::json::parse(meshprobe::infoJson(meshprobe::info(Mesh{})));
  EXPECT_TRUE(json["bounding_box"].is_null());
  EXPECT_TRUE(json["volume"]["min"].is_null());
  EXPECT_TRUE(json["file"].is_null());
  EXPECT_NE(meshprobe::infoText(meshprobe::info(Mesh{})).find("bounding box: none\n"),
            std::string::npos);
}

// Every count in the text report has its digits grouped, as the counts by kind have them; ids
// stay as a query takes them. Built as a report of a large mixed mesh would be.
TEST(Reports, TextGroupsTheDigitsOfEveryCount) {
  meshprobe::MeshInfo info;
  info.nodes = 1234567;
  info.elements = 34028;
  info.boundaryElements = 5000;
  // The two kinds of dimension 3 add up to the 34028 elements and are named in brackets after
  // them, the triangles match the boundary elements, and the lines get a line of their own.
  info.cells = {
      {"tetrahedron", 3, 21720}, {"prism", 3, 12308}, {"triangle", 2, 5000}, {"line", 1, 1001}};
  // The id 12345 has as many digits as a count that gets a comma, so the expected text shows that
  // ids are left ungrouped.
  info.materials = {{12345, 34028, 2.5}};
  info.borders = {{-80, 5000, 2501, 0.5}};
  info.positiveElements = 34027;
  info.invertedElements = 1;
  info.flatElements = 1500;
  info.unusedNodes = 6851;
  info.skippedCells = {{"tetrahedron20", 4096}};
  const std::string text = meshprobe::infoText(info);
  // Each expected text starts and ends with a line break, so it must match a whole line. The break
  // put before the report lets its first line match as well.
  for (const char* expected :
       {"\nnodes: 1,234,567\n", "\nelements: 34,028 (21,720 tetrahedra and 12,308 prisms)\n",
        "\nboundary elements: 5,000\n", "\nlines: 1,001\n",
        "\nmaterial 12345: 34,028 elements, volume 2.5\n",
        "\nborder -80: 5,000 boundary elements, 2,501 nodes, area 0.5\n",
        "\npositive elements: 34,027\n", "\nflat elements: 1,500\n", "\nunused nodes: 6,851\n",
        "\nskipped tetrahedron20 cells: 4,096\n"})
    EXPECT_NE(("\n" + text).find(expected), std::string::npos) << expected << " in\n" << text;
}

// The volume line says how cells other than tetrahedra were measured: exactly, not split into
// tetrahedra; quadratic cells by their corners.
struct VolumeNoteCase {
  const char* name;
  std::vector<meshprobe::MeshInfo::CellTally> cells;
  const char* note;  // what follows the largest volume on the line
};

class VolumeNote : public testing::TestWithParam<VolumeNoteCase> {};

TEST_P(VolumeNote, SaysHowTheVolumesWereMeasured) {
  meshprobe::MeshInfo info;
  info.cells = GetParam().cells;
  // Set by hand, since the note stands at the end of the line that gives the smallest and largest
  // volume.
  info.minVolume = 1;
  info.maxVolume = 2;
  const std::string text = meshprobe::infoText(info);
  // The line break right after the note makes the empty notes count: with "" nothing may follow
  // the largest volume.
  EXPECT_NE(text.find(std::string("largest 2") + GetParam().note + "\n"), std::string::npos)
      << text;
}

// Only cells of dimension 3 matter, so quadrangles bring no note, and neither does a record of no
// known kind. A single kind other than tetrahedra is enough for one, even among tetrahedra.
// Quadratic tetrahedra alone have none, but with a quadratic pyramid the corners are mentioned.
INSTANTIATE_TEST_SUITE_P(
    Reports, VolumeNote,
    testing::Values(VolumeNoteCase{"Tetrahedra", {{"tetrahedron", 3, 5}, {"quadrangle", 2, 3}}, ""},
                    VolumeNoteCase{"QuadraticTetrahedra", {{"tetrahedron10", 3, 5}}, ""},
                    VolumeNoteCase{"RecordsOfNoKind", {{"tetrahedron", 3, 5}, {"other", 3, 1}}, ""},
                    VolumeNoteCase{"Hexahedra", {{"hexahedron", 3, 5}}, " (exact)"},
                    VolumeNoteCase{
                        "PrismsOnTetrahedra", {{"tetrahedron", 3, 5}, {"prism", 3, 2}}, " (exact)"},
                    VolumeNoteCase{"QuadraticPyramids",
                                   {{"tetrahedron10", 3, 5}, {"pyramid13", 3, 1}},
                                   " (exact; a quadratic cell is measured by its corners)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
