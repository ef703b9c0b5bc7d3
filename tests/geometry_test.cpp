/*
 * Exercises the geometry of the mesh store: plane normals, vector and edge lengths, the flatness
 * test and the signed tetrahedron volume. Most tests fill a small store by hand, call one
 * operation and compare with a value worked out on paper. A second group recomputes the same
 * formula in the test and demands bit-for-bit equality, so the order of the floating-point
 * operations is part of the contract. Further groups check that Insertion leaves the results
 * unchanged and that bad input raises the right exception. The last group loads mesh files from
 * disk and checks that the element volumes fill the bounding box.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestStore.h"
#include "TestSupport.h"
#include "meshprobe/MeshLoader.h"

namespace {

struct Point {
  double x;
  double y;
  double z;
};

// A hand-filled store whose node id k holds points[k - 1], behind the placeholder node.
class GeometryStore : public testsupport::TestStore {
 public:
  explicit GeometryStore(const std::vector<Point>& points) {
    // The placeholder doubles as a real point at the origin in some tests: the distance from id 0
    // to node 1 at (1, 2, 3) is sqrt(1 + 4 + 9) = sqrt(14).
    addNode(0, 0, 0);
    for (const Point& point : points) addNode(point.x, point.y, point.z);
  }

  // Appends an element of these node ids and returns its position in the element table.
  std::size_t addElement(const std::vector<int>& ids) {
    // The one-argument addElement hides the base class's two-argument one, hence the qualified
    // call. The cast gives an index type, as the callers use the result to subscript the element
    // table.
    return static_cast<std::size_t>(TestStore::addElement(0, ids));
  }

  // Returns copies in the order of ids, so a caller may hand them to an operation that takes a
  // modifiable vector without touching the store. Ids are not range-checked here and must lie
  // inside the node table.
  std::vector<Node> nodesOf(const std::vector<int>& ids) {
    std::vector<Node> picked;
    for (const int id : ids) picked.push_back(Get_Nodes()[static_cast<std::size_t>(id)]);
    return picked;
  }
};

// Builds an element that belongs to no store. get_edges derives the edge list from nodes_id, so
// the ids have to be set first; four ids give six edges, three ids give three.
FiniteElement elementWithEdges(const std::vector<int>& ids) {
  FiniteElement element{};
  element.nodes_id = ids;
  element.get_edges();
  return element;
}

// The cosine of 30 degrees, about 0.866. The is_small cases below sit exactly on this value and
// one representable step above it, so it has to be the same double that is_small compares with.
const double kThreshold = std::sqrt(3.0) / 2.0;

// Moves value towards zero by count representable doubles. That means "below" for positive values
// only; a negative one would rise, and zero stays zero.
double ulpsBelow(double value, int count) {
  for (int i = 0; i < count; ++i) value = std::nextafter(value, 0.0);
  return value;
}

// ---------------------------------------------------------------------------------------------
// createplane

struct PlaneCase {
  const char* name;
  std::vector<Point> points;
  // The expected cross product at its full length, not a unit vector.
  std::vector<double> normal;

  // GoogleTest finds this by argument-dependent lookup and prints the case name in failure
  // messages in place of the raw bytes of the struct. The other case types below do the same.
  friend void PrintTo(const PlaneCase& c, std::ostream* out) { *out << c.name; }
};

class CreateplaneTest : public testing::TestWithParam<PlaneCase> {};

// For ZxPlane the sides from the second point are (0, 0, 1) and (1, 0, 0), whose cross product is
// (0, 1, 0). The comparisons use ==, so a component of -0.0 also matches an expected 0.
TEST_P(CreateplaneTest, GivesTheCrossProductOfTheTwoSidesAtTheSecondPoint) {
  const PlaneCase& c = GetParam();
  GeometryStore store({});
  std::vector<Node> points;
  for (const Point& p : c.points) points.push_back(Node{0, p.x, p.y, p.z, false});
  // The points are passed as a modifiable vector; this copy shows whether the call altered them.
  const std::vector<Node> before = points;

  const std::vector<double> normal = store.createplane(points);

  // A fatal check, because the lines after it index three components.
  ASSERT_EQ(normal.size(), 3u);
  EXPECT_EQ(normal[0], c.normal[0]);
  EXPECT_EQ(normal[1], c.normal[1]);
  EXPECT_EQ(normal[2], c.normal[2]);
  ASSERT_EQ(points.size(), before.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].x, before[i].x);
    EXPECT_EQ(points[i].y, before[i].y);
    EXPECT_EQ(points[i].z, before[i].z);
  }
}

// The last argument turns each case name into a test name. GoogleTest needs these to be unique
// within the suite and made of letters, digits and underscores, so a new case must follow that.
INSTANTIATE_TEST_SUITE_P(
    Geometry, CreateplaneTest,
    testing::Values(
        PlaneCase{"ZxPlane", {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}}, {0, 1, 0}},
        PlaneCase{"XyPlaneTurnedDown", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, -1}},
        PlaneCase{"CollinearPoints", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 0, 0}},
        // (p0 - p1) x (p2 - p1) = (1, -2, 0) x (0, -2, 3): each component is distinct, so a
        // swapped component or a different base point shows.
        PlaneCase{"SkewTriangle", {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}, {-6, -3, -2}},
        // Not normalised: the length is twice the triangle's area, 2 * 3.
        PlaneCase{"NotNormalised", {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}, {0, 0, -6}},
        PlaneCase{"FourthPointIgnored", {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {7, -5, 3}}, {0, 1, 0}}),
    [](const testing::TestParamInfo<PlaneCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// length and len

struct LengthCase {
  const char* name;
  std::vector<double> vector;
  double expected;

  friend void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }
};

class LengthTest : public testing::TestWithParam<LengthCase> {};

// Exact equality is justified because the inputs have whole-number lengths: 1, 2, 2 gives 1 + 4 +
// 4 = 9 without rounding, and the root is exactly 3. The 100 in the four-component case must not
// enter the sum.
TEST_P(LengthTest, IsTheEuclideanLengthOfTheFirstThreeComponents) {
  std::vector<double> x = GetParam().vector;
  const std::vector<double> before = x;
  EXPECT_EQ(length(x), GetParam().expected);
  EXPECT_EQ(x, before);
}

INSTANTIATE_TEST_SUITE_P(Geometry, LengthTest,
                         testing::Values(LengthCase{"ThreeFourZero", {3, 4, 0}, 5},
                                         LengthCase{"OneTwoTwo", {1, 2, 2}, 3},
                                         LengthCase{"NegativeComponents", {-3, 0, -4}, 5},
                                         LengthCase{"ZeroVector", {0, 0, 0}, 0},
                                         LengthCase{"FurtherComponentsIgnored", {1, 2, 2, 100}, 3}),
                         [](const testing::TestParamInfo<LengthCase>& info) {
                           return info.param.name;
                         });

struct LenCase {
  const char* name;
  int node1;
  int node2;
  double expected;

  friend void PrintTo(const LenCase& c, std::ostream* out) { *out << c.name; }
};

class LenTest : public testing::TestWithParam<LenCase> {};

// Swapping the ends flips the sign of each coordinate difference, which squaring removes, so both
// orders must give the identical double. Nodes 1 and 2 differ by (3, 4, 0), hence 5.
TEST_P(LenTest, IsTheDistanceOfTheEndsInBothOrders) {
  const LenCase& c = GetParam();
  GeometryStore store({{1, 2, 3}, {4, 6, 3}, {2, 4, 5}});
  EXPECT_EQ(store.len(Edge(c.node1, c.node2)), c.expected);
  EXPECT_EQ(store.len(Edge(c.node2, c.node1)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Geometry, LenTest,
                         testing::Values(LenCase{"SameNode", 2, 2, 0},
                                         LenCase{"ThreeFourTriangle", 1, 2, 5},
                                         LenCase{"OneTwoTwoDiagonal", 1, 3, 3},
                                         LenCase{"FromThePlaceholderNode", 0, 1, std::sqrt(14.0)}),
                         [](const testing::TestParamInfo<LenCase>& info) {
                           return info.param.name;
                         });

// ---------------------------------------------------------------------------------------------
// The operand order fixes every result to the last bit. The coordinates below are decimals with
// no exact binary form, chosen so that a different order of the same operations gives another
// double; each test asserts that premise before comparing.

TEST(GeometryArithmetic, LengthAndLenAddTheSquaresInXYZOrder) {
  std::vector<double> x{-1.4, 0.9, 0.6};
  const double expected = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  // Two ways to go wrong are ruled out: adding the squares in reverse, and adding y and z first.
  // Without these checks, coordinates that happen to round alike would let the test pass for any
  // order.
  ASSERT_NE(expected, std::sqrt(x[2] * x[2] + x[1] * x[1] + x[0] * x[0]));
  ASSERT_NE(expected, std::sqrt(x[0] * x[0] + (x[1] * x[1] + x[2] * x[2])));

  EXPECT_EQ(length(x), expected);
  GeometryStore store({{-1.4, 0.9, 0.6}});
  // The other end is the placeholder at the origin, so the coordinate differences are the
  // components of x themselves, up to sign, and no subtraction adds a rounding of its own.
  EXPECT_EQ(store.len(Edge(1, 0)), expected);
  EXPECT_EQ(store.len(Edge(0, 1)), expected);
}

TEST(GeometryArithmetic, CreateplaneMeasuresBothSidesFromTheSecondPoint) {
  GeometryStore store({{1.3, -1.3, 0.3}, {0.6, -0.5, 0.2}, {-1.7, -1.8, -1.2}});
  std::vector<Node> points = store.nodesOf({1, 2, 3});
  const Node &p0 = points[0], &p1 = points[1], &p2 = points[2];
  // Both sides start at the second point, in the order first point then third; exchanging them
  // would negate the normal.
  const double pq[3] = {p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
  const double pr[3] = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
  const std::vector<double> expected{pq[1] * pr[2] - pq[2] * pr[1], pq[2] * pr[0] - pq[0] * pr[2],
                                     pq[0] * pr[1] - pq[1] * pr[0]};
  // The same normal measured from p0, (p2 - p0) x (p1 - p0), rounds differently.
  const double u[3] = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
  const double v[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  // One differing component is enough, since the final comparison covers the whole vector.
  ASSERT_NE(expected[0], u[1] * v[2] - u[2] * v[1]);

  EXPECT_EQ(store.createplane(points), expected);
}

TEST(GeometryArithmetic, VolumeTakesTheSixTermsLeftToRight) {
  GeometryStore store({{-1.9, -0.9, 0.5}, {-0.6, 1.9, -1.1}, {1.8, 0.9, 0.7}, {1.8, -0.3, -0.7}});
  const std::vector<Node> p = store.nodesOf({1, 2, 3, 4});
  // The rows of the determinant are the first three nodes measured from the fourth. Taking another
  // node as the base would round differently even where the exact volume is the same.
  const double a = p[0].x - p[3].x, b = p[0].y - p[3].y, c = p[0].z - p[3].z;
  const double d = p[1].x - p[3].x, e = p[1].y - p[3].y, f = p[1].z - p[3].z;
  const double g = p[2].x - p[3].x, h = p[2].y - p[3].y, k = p[2].z - p[3].z;
  const double det = a * e * k + b * f * g + c * d * h - c * e * g - b * d * k - a * f * h;
  const double expected = det / 6;
  // These premises rule out three equivalent formulas: multiplying by the reciprocal of 6,
  // expanding by cofactors, and collecting the negative terms before subtracting. If a change of
  // coordinates makes one of them round alike, the fatal check stops the test.
  ASSERT_NE(expected, det * (1.0 / 6));
  ASSERT_NE(expected, (a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g)) / 6);
  ASSERT_NE(expected,
            ((a * e * k + b * f * g + c * d * h) - (c * e * g + b * d * k + a * f * h)) / 6);

  // The accessor returns a reference to the table itself, and the subscript is applied after
  // addElement has returned its position. The lookup therefore sees the new element even if the
  // table's storage moved while growing.
  EXPECT_EQ(store.volume(store.Get_FiniteElements()[store.addElement({1, 2, 3, 4})]), expected);
}

// ---------------------------------------------------------------------------------------------
// is_small. Every tetrahedron below lists its nodes so that the edge between the first two is a
// shortest one; the two planes are then those through node 1 and through node 2 with nodes 3, 4.

struct SmallCase {
  const char* name;
  std::vector<Point> vertices;  // node ids 1 to 4, in this order
  bool small;
  double cos;  // across the edge 1-2; NaN where a plane is undefined
  // Zero demands exact equality from EXPECT_NEAR; the threshold cases rely on that.
  double tolerance;

  friend void PrintTo(const SmallCase& c, std::ostream* out) { *out << c.name; }
};

class IsSmallTest : public testing::TestWithParam<SmallCase> {
 protected:
  // The cosine of the angle between the planes through nodes 1, 3, 4 and 2, 3, 4, from the
  // store's own createplane and length.
  static double cosAcrossFirstEdge(GeometryStore& store) {
    // For Corner the two normals are (-1, 0, 0) and (-1, -1, -1), so the result is 1 / (1 *
    // sqrt(3)), about 0.577. The absolute value makes the direction of the normals irrelevant.
    // Collinear nodes give a zero normal, and 0 / 0 then yields NaN.
    std::vector<Node> plane1 = store.nodesOf({1, 3, 4});
    std::vector<Node> plane2 = store.nodesOf({2, 3, 4});
    std::vector<double> first = store.createplane(plane1);
    std::vector<double> second = store.createplane(plane2);
    const double dot = first[0] * second[0] + first[1] * second[1] + first[2] * second[2];
    return std::fabs(dot / (length(first) * length(second)));
  }
};

TEST_P(IsSmallTest, ComparesTheAngleAcrossTheFirstShortestEdge) {
  const SmallCase& c = GetParam();
  GeometryStore store(c.vertices);
  const FiniteElement element = elementWithEdges({1, 2, 3, 4});
  // Guards the premise of the case table: if another edge were shorter, is_small would look at
  // different planes from the cosine computed here. Ties are allowed, since the edge 1-2 comes
  // first in the list.
  for (const Edge& e : element.edges) ASSERT_LE(store.len(Edge(1, 2)), store.len(e));

  const double cos = cosAcrossFirstEdge(store);
  // NaN needs its own branch because EXPECT_NEAR fails on any comparison with it.
  if (std::isnan(c.cos)) {
    EXPECT_TRUE(std::isnan(cos)) << cos;
  } else {
    EXPECT_NEAR(cos, c.cos, c.tolerance);
  }
  EXPECT_EQ(store.is_small(element), c.small);
}

// Insertion appends six midpoint ids to the four vertices. Those extra ids must not change the
// verdict, so the expected value is the one used before insertion.
TEST_P(IsSmallTest, AfterInsertionDependsOnTheVerticesAlone) {
  const SmallCase& c = GetParam();
  GeometryStore store(c.vertices);
  const std::size_t position = store.addElement({1, 2, 3, 4});
  store.Insertion();
  const FiniteElement& element = store.Get_FiniteElements()[position];
  // Shows that the midpoints really were added; otherwise this test would only repeat the previous
  // one.
  ASSERT_EQ(element.nodes_id.size(), 10u);
  ASSERT_EQ(element.edges.size(), 6u);

  EXPECT_EQ(store.is_small(element), c.small);
}

// Two shortest edges of length 2 tie: the edge between nodes (0, 0, 0) and (2, 0, 0) sees planes
// at cos 0.992, the one between (-3, -2, 1) and (-3, 0, 1) planes at cos 0.447. Whichever edge
// the node order lists first decides.
const Point kTieA{0, 0, 0}, kTieB{2, 0, 0}, kTieC{-3, -2, 1}, kTieD{-3, 0, 1};

// The comparison with the threshold is strict: equal is not small, one step above is. In Flat the
// normals are (-1, 0, 0) and (-1, -0.1, -0.1), giving 1 / sqrt(1.02), about 0.990, so it is small.
// A NaN cosine compares false and so counts as not small, while four points in one plane give 1
// and count as small.
INSTANTIATE_TEST_SUITE_P(
    Geometry, IsSmallTest,
    testing::Values(
        SmallCase{
            "Regular", {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}}, false, 1.0 / 3, 1e-15},
        SmallCase{"Corner",
                  {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                  false,
                  1 / std::sqrt(3.0),
                  1e-15},
        SmallCase{"Flat", {{0, 0, 0}, {0.1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, true, 0.990, 5e-4},
        // Planes through the z axis, at (0, -1, 0) and (by, -bx, 0): the cosine is exactly the
        // threshold for the first, one step above it for the second.
        SmallCase{"CosineEqualToThreshold",
                  {{1, 0, 0}, {ulpsBelow(kThreshold, 2), 0.5, 0}, {0, 0, 0}, {0, 0, 1}},
                  false,
                  kThreshold,
                  0},
        SmallCase{"CosineOneStepAboveThreshold",
                  {{1, 0, 0}, {ulpsBelow(kThreshold, 1), 0.5, 0}, {0, 0, 0}, {0, 0, 1}},
                  true,
                  std::nextafter(kThreshold, 1.0),
                  0},
        SmallCase{"TieFlatEdgeListedFirst", {kTieA, kTieB, kTieC, kTieD}, true, 0.9923, 1e-4},
        SmallCase{"TieSteepEdgeListedFirst", {kTieC, kTieD, kTieA, kTieB}, false, 0.4472, 1e-4},
        // Nodes 1, 3 and 4 on the z axis: the first normal is zero and the cosine not a number.
        SmallCase{"CollinearPlaneIsNotSmall",
                  {{0, 0, 0}, {0.5, 0, 0}, {0, 0, 1}, {0, 0, 2}},
                  false,
                  std::numeric_limits<double>::quiet_NaN(),
                  0},
        // Generic planes whose cosine is exactly the threshold when the dot product is summed x,
        // y, z and divided once by the product of the lengths; summed z, y, x, or divided by
        // each length in turn, it comes out one step above.
        SmallCase{"GenericPlanesAtTheThreshold",
                  {{0.3, 0.1, -0.2},
                   {-0.34174945686092767, -0.6442152866954214, -0.9474961379729585},
                   {-1.1, 2.3, 0.7},
                   {-0.9, -1.7, 1.3}},
                  false,
                  kThreshold,
                  0},
        SmallCase{"AllFourInOnePlane", {{0, 0, 0}, {0.5, 0, 0}, {0, 1, 0}, {1, 1, 0}}, true, 1, 0}),
    [](const testing::TestParamInfo<SmallCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// volume

struct VolumeCase {
  const char* name;
  std::vector<Point> points;
  // May hold more than four ids; those after the fourth must not affect the volume.
  std::vector<int> ids;
  double expected;

  friend void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.name; }
};

class VolumeTest : public testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeTest, IsTheSignedVolumeOfTheFirstFourNodes) {
  const VolumeCase& c = GetParam();
  GeometryStore store(c.points);
  const FiniteElement& element = store.Get_FiniteElements()[store.addElement(c.ids)];
  // Allows a difference of a few units in the last place, unlike the arithmetic test above, which
  // pins the exact double.
  EXPECT_DOUBLE_EQ(store.volume(element), c.expected);
}

// Measured from the fourth point, the other three are the unit axes, so the determinant is 1 and
// the volume 1/6. Exchanging two of the ids flips the sign.
const std::vector<Point> kUnitCorner{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

// In ScaledAwayFromOrigin the differences from the fourth node are (2, 0, 0), (0, 2, 0) and (0, 0,
// 2), so the determinant is 8.
INSTANTIATE_TEST_SUITE_P(
    Geometry, VolumeTest,
    testing::Values(VolumeCase{"RightHanded", kUnitCorner, {1, 2, 3, 4}, 1.0 / 6},
                    VolumeCase{"FirstTwoSwapped", kUnitCorner, {2, 1, 3, 4}, -1.0 / 6},
                    VolumeCase{"LastTwoSwapped", kUnitCorner, {1, 2, 4, 3}, -1.0 / 6},
                    VolumeCase{
                        "Coplanar", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {1, 2, 3, 4}, 0},
                    // Measured from the fourth node, not from the origin.
                    VolumeCase{"ScaledAwayFromOrigin",
                               {{12, -5, 3}, {10, -3, 3}, {10, -5, 5}, {10, -5, 3}},
                               {1, 2, 3, 4},
                               8.0 / 6},
                    VolumeCase{"FurtherIdsIgnored", kUnitCorner, {1, 2, 3, 4, 4, 2}, 1.0 / 6}),
    [](const testing::TestParamInfo<VolumeCase>& info) { return info.param.name; });

TEST(Volume, IsUnchangedByInsertion) {
  // Two tetrahedra on the face 2 3 4, one of each orientation.
  GeometryStore store({{0, 0, 0}, {1.5, 0, 0}, {0, 1.25, 0}, {0, 0, 0.75}, {1, 1, 1}});
  store.addElement({1, 2, 3, 4});
  store.addElement({5, 2, 3, 4});
  std::vector<double> before;
  for (const FiniteElement& element : store.Get_FiniteElements())
    before.push_back(store.volume(element));
  // The first determinant reduces to -0.75 * 1.5 * 1.25 = -1.40625, a volume of -0.234375; the
  // second is 2.53125, a volume of 0.421875. Having both signs shows that insertion preserves
  // orientation as well as size.
  ASSERT_LT(before[0], 0);
  ASSERT_GT(before[1], 0);

  store.Insertion();

  // Confirms that element 0 now carries its midpoints, so the comparison below really covers
  // extended elements.
  ASSERT_EQ(store.Get_FiniteElements()[0].nodes_id.size(), 10u);
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(store.volume(store.Get_FiniteElements()[i]), before[i]) << "element " << i;
}

// ---------------------------------------------------------------------------------------------
// Calls outside the limits

enum class Raises { OutOfRange, InvalidArgument };

struct LimitCase {
  const char* name;
  // Stored as a callable so that the fixture can run it inside its try block, on a fresh store.
  std::function<void(GeometryStore&)> call;
  Raises raises;
  std::string mentioned;  // a text that the message must hold

  friend void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }
};

class GeometryLimitTest : public testing::TestWithParam<LimitCase> {};

// Both exception types are caught whichever one is expected, so a mix-up is reported with its
// message. Neither derives from the other, so the order of the handlers does not matter. Any other
// exception type escapes the body and fails the test too.
TEST_P(GeometryLimitTest, ThrowsInsteadOfReadingOutsideATable) {
  const LimitCase& c = GetParam();
  GeometryStore store(kUnitCorner);  // node table of five entries, ids 0 to 4
  try {
    c.call(store);
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& error) {
    EXPECT_EQ(c.raises, Raises::OutOfRange) << error.what();
    EXPECT_NE(std::string(error.what()).find(c.mentioned), std::string::npos) << error.what();
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(c.raises, Raises::InvalidArgument) << error.what();
    EXPECT_NE(std::string(error.what()).find(c.mentioned), std::string::npos) << error.what();
  }
}

// The nodes all coincide; the case that uses them depends on their number alone.
std::vector<Node> someNodes(std::size_t count) {
  return std::vector<Node>(count, Node{0, 1, 2, 3, false});
}

// Two kinds of fault are told apart: too few points, components, ids or edges is an
// invalid_argument naming the operation, while an id outside the node table is an out_of_range
// naming that id. With five entries in the table, 5 is the first id past the end.
INSTANTIATE_TEST_SUITE_P(
    Geometry, GeometryLimitTest,
    testing::Values(
        LimitCase{"LenFirstEndPastTheTable", [](GeometryStore& s) { s.len(Edge(5, 1)); },
                  Raises::OutOfRange, "id 5"},
        LimitCase{"LenSecondEndNegative", [](GeometryStore& s) { s.len(Edge(1, -1)); },
                  Raises::OutOfRange, "id -1"},
        LimitCase{"CreateplaneTwoPoints",
                  [](GeometryStore& s) {
                    std::vector<Node> points = someNodes(2);
                    s.createplane(points);
                  },
                  Raises::InvalidArgument, "createplane"},
        LimitCase{"CreateplaneNoPoint",
                  [](GeometryStore& s) {
                    std::vector<Node> points;
                    s.createplane(points);
                  },
                  Raises::InvalidArgument, "createplane"},
        LimitCase{"LengthTwoComponents",
                  [](GeometryStore&) {
                    std::vector<double> x{3, 4};
                    length(x);
                  },
                  Raises::InvalidArgument, "length"},
        LimitCase{"LengthNoComponent",
                  [](GeometryStore&) {
                    std::vector<double> x;
                    length(x);
                  },
                  Raises::InvalidArgument, "length"},
        LimitCase{"IsSmallWithoutEdgeList",
                  [](GeometryStore& s) {
                    // Has four valid ids, but get_edges is not called, so the edge list stays
                    // empty.
                    FiniteElement element{};
                    element.nodes_id = {1, 2, 3, 4};
                    s.is_small(element);
                  },
                  Raises::InvalidArgument, "is_small"},
        LimitCase{"IsSmallTriangle",
                  [](GeometryStore& s) {
                    s.is_small(elementWithEdges({1, 2, 3}));
                  },
                  Raises::InvalidArgument, "is_small"},
        LimitCase{"IsSmallEdgePastTheTable",
                  [](GeometryStore& s) {
                    s.is_small(elementWithEdges({1, 2, 3, 7}));
                  },
                  Raises::OutOfRange, "id 7"},
        LimitCase{"IsSmallNodeIdPastTheTable",
                  [](GeometryStore& s) {
                    // The edge list is built before the id 9 is appended, so the bad id appears in
                    // nodes_id but in no edge. The case therefore requires a check of the ids
                    // themselves, beyond the first four.
                    FiniteElement element = elementWithEdges({1, 2, 3, 4});
                    element.nodes_id.push_back(9);
                    s.is_small(element);
                  },
                  Raises::OutOfRange, "id 9"},
        LimitCase{"VolumeThreeIds",
                  [](GeometryStore& s) {
                    s.volume(s.Get_FiniteElements()[s.addElement({1, 2, 3})]);
                  },
                  Raises::InvalidArgument, "volume"},
        LimitCase{"VolumeNoId",
                  [](GeometryStore& s) { s.volume(s.Get_FiniteElements()[s.addElement({})]); },
                  Raises::InvalidArgument, "volume"},
        LimitCase{"VolumeFourthIdPastTheTable",
                  [](GeometryStore& s) {
                    s.volume(s.Get_FiniteElements()[s.addElement({1, 2, 3, 8})]);
                  },
                  Raises::OutOfRange, "id 8"},
        LimitCase{"VolumeFirstIdNegative",
                  [](GeometryStore& s) {
                    // A negative id has to be reported as -2, not as the huge number it would
                    // become if converted to an unsigned index first.
                    s.volume(s.Get_FiniteElements()[s.addElement({-2, 2, 3, 4})]);
                  },
                  Raises::OutOfRange, "id -2"}),
    [](const testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Property over real meshes: the elements of a box mesh tile the box, all with one orientation.

std::vector<std::filesystem::path> boxMeshes() {
  // Returns an empty list if the directory is missing, which the calling test then reports. The
  // iteration order of a directory is unspecified, so the paths are sorted to keep runs
  // comparable.
  std::vector<std::filesystem::path> found;
  const std::filesystem::path directory =
      std::filesystem::path(testsupport::sourceDir()) / "meshes";
  if (!std::filesystem::is_directory(directory)) return found;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    // Searching backwards from position 0 can match at the very start only, so this is a prefix
    // test.
    if (entry.is_regular_file() && name.rfind("box-", 0) == 0 &&
        (extension == ".aneu" || extension == ".neu"))
      found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The box spanned by the file's nodes, the placeholder node at index 0 left out.
double boundingBoxVolume(const std::vector<Node>& nodes) {
  // With no node besides the placeholder there is no box; the zero makes the caller's check for a
  // positive volume fail.
  if (nodes.size() < 2) return 0;
  // Starts from the first real node. Starting from zeros would stretch the box to the origin for a
  // mesh that lies away from it.
  Point low{nodes[1].x, nodes[1].y, nodes[1].z}, high = low;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    low = {std::min(low.x, nodes[i].x), std::min(low.y, nodes[i].y), std::min(low.z, nodes[i].z)};
    high = {std::max(high.x, nodes[i].x), std::max(high.y, nodes[i].y),
            std::max(high.z, nodes[i].z)};
  }
  return (high.x - low.x) * (high.y - low.y) * (high.z - low.z);
}

// Consistent also accepts a mesh whose volumes are all negative; Positive does not.
enum class Orientation { Consistent, Positive };

// Returns void because the fatal assertions need it. They leave this function only, so a loop over
// several files goes on with the next one, and the trace adds the file name to each failure.
void expectElementsTileTheBox(const std::filesystem::path& file, Orientation orientation) {
  SCOPED_TRACE(file.string());
  // The loader owns the tables, so it must outlive the reference to the elements taken below.
  const std::unique_ptr<MeshLoader> loader = testsupport::loadMesh(file.string());
  const double box = boundingBoxVolume(loader->Get_Nodes());
  const std::vector<FiniteElement>& elements = loader->Get_FiniteElements();
  ASSERT_FALSE(elements.empty());
  ASSERT_GT(box, 0);

  double total = 0;
  std::size_t positive = 0, negative = 0;
  for (const FiniteElement& element : elements) {
    const double v = loader->volume(element);
    // Magnitudes are added so that an inverted element cannot cancel against the others: a gap
    // lowers the total and an overlap raises it. Orientation is counted separately.
    total += std::fabs(v);
    // The comparison adds 0 or 1. An element of zero volume is in neither count, so with nine
    // positive elements and one flat one, 9 differs from 10 and both orientation checks fail.
    positive += v > 0;
    negative += v < 0;
  }
  // The tolerance scales with the box, leaving room for rounding over many elements: a box of
  // volume 8 allows 8e-9.
  EXPECT_NEAR(total, box, 1e-9 * box);
  if (orientation == Orientation::Positive) {
    EXPECT_EQ(positive, elements.size()) << negative << " negative";
  } else {
    EXPECT_TRUE(positive == elements.size() || negative == elements.size())
        << positive << " positive, " << negative << " negative of " << elements.size();
  }
}

TEST(BoxMeshes, ElementVolumesAddUpToTheBoxWithOneSign) {
  const std::vector<std::filesystem::path> files = boxMeshes();
  // Without this check an empty list would skip the loop and the test would pass having compared
  // nothing.
  ASSERT_FALSE(files.empty()) << "no box-*.aneu or box-*.neu in " << testsupport::sourceDir()
                              << "/meshes";
  for (const auto& file : files) expectElementsTileTheBox(file, Orientation::Consistent);
}

// This mesh is held to the stricter rule: every element must have a positive volume, not merely
// the same sign as the rest.
TEST(BoxMeshes, SampleMeshTilesItsBoxPositively) {
  expectElementsTileTheBox(std::filesystem::path(testsupport::sourceDir()) / "myfile.aneu",
                           Orientation::Positive);
}

}  // namespace
