// quality on single tetrahedra whose measures are known in closed form, and the summaries,
// TetGen counts and worst elements of a small mesh.

#include "meshprobe/Quality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "meshprobe/Mesh.h"

namespace {

using meshprobe::Mesh;

const double kNaN = std::nan("");
const double kSqrt2 = std::sqrt(2.0);
const double kSqrt3 = std::sqrt(3.0);
const double kDegrees = 180.0 / 3.14159265358979323846;

// A mesh of the given points (node ids from 1) and elements, all of material 1.
Mesh meshOf(const std::vector<std::array<double, 3>>& points,
            const std::vector<std::vector<std::int32_t>>& elements) {
  Mesh mesh;
  for (const auto& point : points)
    mesh.coordinates.insert(mesh.coordinates.end(), point.begin(), point.end());
  mesh.summits.assign(mesh.coordinates.size() / 3, 0);
  for (const auto& element : elements) {
    mesh.elements.append(element.data(), element.size());
    mesh.materials.push_back(1);
  }
  return mesh;
}

// The regular tetrahedron of edge 1 and the corner of the unit cube.
const std::vector<std::array<double, 3>> kRegular = {
    {0, 0, 0}, {1, 0, 0}, {0.5, kSqrt3 / 2, 0}, {0.5, kSqrt3 / 6, std::sqrt(2.0 / 3.0)}};
const std::vector<std::array<double, 3>> kCorner = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Four corners in one plane: faces of area, hence dihedral angles of 0 and 180 degrees, but no
// volume to divide by.
const std::vector<std::array<double, 3>> kFlat = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};

struct Expected {
  double edgeRatio, minDihedral, maxDihedral, radiusRatio, icn, ige, vtkAspectRatio, scaledJacobian;
};

struct ShapeCase {
  const char* name;
  std::vector<std::array<double, 3>> points;
  std::vector<std::int32_t> element;
  Expected expected;
};

std::ostream& operator<<(std::ostream& out, const ShapeCase& c) {
  return out << c.name;
}

const double kRegularDihedral = std::acos(1.0 / 3.0) * kDegrees;
// The corner: dihedral angles of 90 degrees at the three edges at the origin, acos(1/sqrt 3)
// at the others; inradius 1 / (3 + sqrt 3), circumradius sqrt 3 / 2.
const double kCornerRadiusRatio = 3 * (1 / (3 + kSqrt3)) / (kSqrt3 / 2);
// ICN of the corner: J = [e1 e2 e3] W^-1 for the regular W has |J|_F^2 = 1 + 5/3 + 11/6 ...
// computed from its definition, 3 det(J)^(2/3) / |J|_F^2, with det J = sqrt 2.
const double kCornerIcn = 3 * std::pow(kSqrt2, 2.0 / 3.0) / (1 + 5.0 / 3 + 11.0 / 6);
// IGE of the corner: sqrt 2 * 1 * (mean of the twelve 1 / (a b c)); the opposite pairs have
// lengths (1, sqrt 2) each, the others are three of 1 and three of sqrt 2.
const double kCornerIge = kSqrt2 * (3 * (2 / (kSqrt2 * 1) + 2 / (kSqrt2 * kSqrt2))) / 12;
// Verdict: sqrt 6 / 12 * longest edge * (sum of twice the face areas) / det.
const double kCornerVtkAspect = std::sqrt(6.0) / 12 * kSqrt2 * (3 + kSqrt3);

const ShapeCase kShapeCases[] = {
    {"Regular", kRegular, {1, 2, 3, 4}, {1, kRegularDihedral, kRegularDihedral, 1, 1, 1, 1, 1}},
    {"RegularInverted",
     kRegular,
     {2, 1, 3, 4},
     {1, kRegularDihedral, kRegularDihedral, 1, 1, 1, 1, -1}},
    {"CubeCorner",
     kCorner,
     {1, 2, 3, 4},
     {kSqrt2, std::acos(1 / kSqrt3) * kDegrees, 90, kCornerRadiusRatio, kCornerIcn, kCornerIge,
      kCornerVtkAspect, kSqrt2 / 2}},
    {"Flat", kFlat, {1, 2, 3, 4}, {kSqrt2, 0, 180, kNaN, 0, 0, kNaN, 0}},
    {"RepeatedCorner", kCorner, {1, 2, 2, 4}, {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}},
    {"UndefinedNode", kCorner, {1, 2, 3, 9}, {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}},
    {"TooFewIds", kCorner, {1, 2, 3}, {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}},
};

void expectNear(double found, double expected, const std::string& what) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(found)) << what << ": " << found;
    return;
  }
  EXPECT_NEAR(found, expected, 1e-13 * std::max(1.0, std::fabs(expected))) << what;
}

class ShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTest, MeasuresAsTheirDefinitionsGive) {
  const ShapeCase& c = GetParam();
  const meshprobe::MeshQuality quality = meshprobe::quality(meshOf(c.points, {c.element}));
  ASSERT_EQ(quality.measures.size(), 8u);
  const double expected[] = {
      c.expected.edgeRatio,      c.expected.minDihedral,   c.expected.maxDihedral,
      c.expected.radiusRatio,    c.expected.icn,           c.expected.ige,
      c.expected.vtkAspectRatio, c.expected.scaledJacobian};
  for (std::size_t k = 0; k < 8; ++k) {
    ASSERT_EQ(quality.measures[k].values.size(), 1u);
    expectNear(quality.measures[k].values[0], expected[k], quality.measures[k].name);
  }
}

INSTANTIATE_TEST_SUITE_P(Tetrahedra, ShapeTest, ::testing::ValuesIn(kShapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Quality, MeasuresInTheOrderAndUnderTheNamesOfTheReport) {
  const meshprobe::MeshQuality quality = meshprobe::quality(meshOf(kCorner, {{1, 2, 3, 4}}));
  std::vector<std::string> names;
  for (const auto& measure : quality.measures) names.push_back(measure.name);
  EXPECT_EQ(names, (std::vector<std::string>{"edge_ratio", "min_dihedral_angle",
                                             "max_dihedral_angle", "radius_ratio", "icn", "ige",
                                             "vtk_aspect_ratio", "scaled_jacobian"}));
}

// Two tetrahedra on the face 2 3 4 and one flat element: summaries over the defined values,
// ten bins, TetGen counting every dihedral angle and each face once.
TEST(Quality, SummarisesCountsAsTetGenAndListsTheWorst) {
  const Mesh mesh = meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {2, 2, 0}},
                           {{1, 2, 3, 4}, {2, 3, 4, 5}, {1, 2, 3, 6}});
  const meshprobe::MeshQuality quality = meshprobe::quality(mesh, 2);
  EXPECT_EQ(quality.elements, 3);
  const meshprobe::QualityMeasure& radius = quality.measures[3];
  EXPECT_EQ(radius.defined, 2);  // the flat element has none
  EXPECT_EQ(radius.min, std::min(radius.values[0], radius.values[1]));
  EXPECT_EQ(radius.max, std::max(radius.values[0], radius.values[1]));
  EXPECT_DOUBLE_EQ(radius.mean, (radius.values[0] + radius.values[1]) / 2);
  ASSERT_EQ(radius.histogram.counts.size(), 10u);
  ASSERT_EQ(radius.histogram.edges.size(), 11u);
  EXPECT_EQ(radius.histogram.edges.front(), radius.min);
  EXPECT_EQ(radius.histogram.edges.back(), radius.max);
  EXPECT_EQ(radius.histogram.counts.front(), 1);
  EXPECT_EQ(radius.histogram.counts.back(), 1);  // the largest value is in the last bin

  // The flat element is left out, as TetGen leaves it out: 2 aspect ratios, 12 dihedral
  // angles, the 7 distinct faces of the two tetrahedra with three angles each.
  const auto total = [](const meshprobe::Histogram& histogram) {
    std::int64_t sum = 0;
    for (const auto count : histogram.counts) sum += count;
    return sum;
  };
  EXPECT_EQ(total(quality.tetgen.aspectRatio.histogram), 2);
  EXPECT_EQ(total(quality.tetgen.dihedralAngle.histogram), 12);
  EXPECT_EQ(total(quality.tetgen.faceAngle.histogram), 21);
  EXPECT_EQ(quality.tetgen.dihedralAngle.histogram.counts.size(), 18u);
  EXPECT_EQ(quality.tetgen.faceAngle.histogram.counts.size(), 18u);
  EXPECT_EQ(quality.tetgen.aspectRatio.histogram.counts.size(), 12u);
  EXPECT_EQ(quality.tetgen.faceAngle.max, 90);  // the right angles of the cube's corner

  // Two worst per measure, worst first: the smaller radius ratio before the larger.
  ASSERT_EQ(quality.worst.size(), 16u);
  const auto& first = quality.worst[6];
  const auto& second = quality.worst[7];
  EXPECT_EQ(first.measure, "radius_ratio");
  EXPECT_EQ(first.value, radius.min);
  EXPECT_EQ(second.value, radius.max);
  EXPECT_EQ(first.material, 1);
  // edge_ratio: larger is worse, and the flat element's is defined.
  EXPECT_EQ(quality.worst[0].measure, "edge_ratio");
  EXPECT_GE(quality.worst[0].value, quality.worst[1].value);
}

// TetGen leaves out a flat element wherever it stands, and a face that the flat element has
// first is measured from the next tetrahedron that has it: TetGen's three statistics are those
// of the two tetrahedra alone.
class FlatElementTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FlatElementTest, LeavesTetGenTheFacesOfTheOthers) {
  const std::vector<std::array<double, 3>> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                                     {0, 0, 1}, {1, 1, 1}, {2, 2, 0}};
  const std::vector<std::vector<std::int32_t>> tetrahedra = {{1, 2, 3, 4}, {2, 3, 4, 5}};
  std::vector<std::vector<std::int32_t>> elements = tetrahedra;
  // On the face 1 2 3 of the first tetrahedron.
  elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(GetParam()), {1, 2, 3, 6});
  const meshprobe::TetGenReport alone = meshprobe::quality(meshOf(points, tetrahedra)).tetgen;
  const meshprobe::TetGenReport withFlat = meshprobe::quality(meshOf(points, elements)).tetgen;
  const std::pair<const meshprobe::TetGenStatistic*, const meshprobe::TetGenStatistic*> pairs[] = {
      {&alone.aspectRatio, &withFlat.aspectRatio},
      {&alone.dihedralAngle, &withFlat.dihedralAngle},
      {&alone.faceAngle, &withFlat.faceAngle}};
  for (const auto& [expected, found] : pairs) {
    EXPECT_EQ(found->histogram.counts, expected->histogram.counts);
    EXPECT_EQ(found->min, expected->min);
    EXPECT_EQ(found->max, expected->max);
  }
  std::int64_t faceAngles = 0;
  for (const auto count : withFlat.faceAngle.histogram.counts) faceAngles += count;
  EXPECT_EQ(faceAngles, 21);  // the 7 distinct faces of the two tetrahedra
}

INSTANTIATE_TEST_SUITE_P(Positions, FlatElementTest, ::testing::Values(0u, 1u, 2u));

// A fan of tetrahedra around node 1 (the apex's axis through it, a ring of `GetParam()` points
// around it) has 3 distinct faces per tetrahedron, each counted once: node 1 is the smallest
// corner of two of them, few for a small fan, more than a node usually has for a large one.
class FanTest : public ::testing::TestWithParam<int> {};

TEST_P(FanTest, CountsEachFaceOnce) {
  const int ring = GetParam();
  std::vector<std::array<double, 3>> points = {{0, 0, 0}, {0, 0, 1}};
  std::vector<std::vector<std::int32_t>> elements;
  for (int k = 0; k < ring; ++k) {
    const double angle = 2 * 3.14159265358979323846 * k / ring;
    points.push_back({std::cos(angle), std::sin(angle), 0});
    elements.push_back({1, 3 + k, 3 + (k + 1) % ring, 2});
  }
  const meshprobe::TetGenReport tetgen = meshprobe::quality(meshOf(points, elements)).tetgen;
  std::int64_t faceAngles = 0;
  for (const auto count : tetgen.faceAngle.histogram.counts) faceAngles += count;
  EXPECT_EQ(faceAngles, 9 * ring);
}

INSTANTIATE_TEST_SUITE_P(Rings, FanTest, ::testing::Values(8, 200));

// A mesh's faults leave each distinct face counted once, from the first tetrahedron that has
// it: a tetrahedron repeated, and a third on a face that two of the fan share, either of them
// first in the file. Around a node of few tetrahedra and of many, whose faces sort otherwise.
struct FaultyFanCase {
  const char* name;
  int ring;
  bool repeated;
  bool third;
  bool faultsFirst;
};

class FaultyFanTest : public ::testing::TestWithParam<FaultyFanCase> {};

TEST_P(FaultyFanTest, CountsEachDistinctFaceOnce) {
  const FaultyFanCase& fault = GetParam();
  std::vector<std::array<double, 3>> points = {{0, 0, 0}, {0, 0, 1}};
  std::vector<std::vector<std::int32_t>> elements;
  for (int k = 0; k < fault.ring; ++k) {
    const double angle = 2 * 3.14159265358979323846 * k / fault.ring;
    points.push_back({std::cos(angle), std::sin(angle), 0});
    elements.push_back({1, 3 + k, 3 + (k + 1) % fault.ring, 2});
  }
  std::vector<std::vector<std::int32_t>> faults;
  if (fault.repeated) faults.push_back(elements[fault.ring / 2]);
  if (fault.third) {
    // On the face 1 3 2 of the first and the last of the fan, with three faces of its own.
    points.push_back({0.5, 0.25, 0.25});
    faults.push_back({2, 3 + fault.ring, 1, 3});
  }
  elements.insert(fault.faultsFirst ? elements.begin() : elements.end(), faults.begin(),
                  faults.end());
  const meshprobe::TetGenReport tetgen = meshprobe::quality(meshOf(points, elements)).tetgen;
  const auto total = [](const meshprobe::Histogram& histogram) {
    std::int64_t sum = 0;
    for (const auto count : histogram.counts) sum += count;
    return sum;
  };
  EXPECT_EQ(total(tetgen.aspectRatio.histogram), static_cast<std::int64_t>(elements.size()));
  EXPECT_EQ(total(tetgen.faceAngle.histogram), 9 * fault.ring + (fault.third ? 9 : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultyFanTest,
    ::testing::Values(FaultyFanCase{"RepeatedAfter", 8, true, false, false},
                      FaultyFanCase{"RepeatedFirst", 8, true, false, true},
                      FaultyFanCase{"ThirdOnAFaceAfter", 8, false, true, false},
                      FaultyFanCase{"ThirdOnAFaceFirst", 8, false, true, true},
                      FaultyFanCase{"BothFirstInALargeFan", 200, true, true, true},
                      FaultyFanCase{"BothAfterInALargeFan", 200, true, true, false}),
    [](const ::testing::TestParamInfo<FaultyFanCase>& info) { return info.param.name; });

// Elements apart are measured side by side, two at a time, or four where the processor has AVX2
// (MESHPROBE_AVX2=0 turns that off): every value must be the one that the element gets alone,
// to the bit, and TetGen's counts those of them alone. Five elements of two shapes a b b a a,
// four in lanes and the last alone, or two pairs and the last alone. The shapes include ones
// that TetGen cannot factorise, that pivot in other rows and that are not measured at all, so
// that two kinds are tried side by side in either order.
class LaneSetting : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (GetParam() != nullptr) setenv("MESHPROBE_AVX2", GetParam(), 1);
  }
  void TearDown() override { unsetenv("MESHPROBE_AVX2"); }
};

TEST_P(LaneSetting, ElementsMeasuredInPairsMeasureAsAlone) {
  struct Shape {
    const char* name;
    std::vector<std::array<double, 3>> points;
    std::vector<std::int32_t> corners;  // of the points, from 0
  };
  const std::vector<Shape> shapes = {
      {"regular", kRegular, {0, 1, 2, 3}},
      {"inverted", kRegular, {1, 0, 2, 3}},
      {"corner", kCorner, {3, 1, 2, 0}},
      {"flat", kFlat, {0, 1, 2, 3}},
      {"sliver", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1e-9}}, {0, 1, 2, 3}},
      {"needle", {{0, 0, 0}, {1e-7, 0, 0}, {0, 1e-7, 0}, {0, 0, 1e3}}, {2, 0, 3, 1}},
      {"far",
       {{1e8, 1e8, 1e8}, {1e8 + 1, 1e8, 1e8}, {1e8, 1e8 + 2, 1e8}, {1e8, 1e8, 1e8 + 3}},
       {0, 1, 2, 3}},
      {"tiny", {{0, 0, 0}, {1e-160, 0, 0}, {0, 1e-160, 0}, {0, 0, 1e-160}}, {0, 1, 2, 3}},
      {"repeated", kCorner, {0, 1, 1, 3}},
  };
  const auto meshOfShapes = [](const std::vector<const Shape*>& chosen) {
    std::vector<std::array<double, 3>> points;
    std::vector<std::vector<std::int32_t>> elements;
    for (const Shape* shape : chosen) {
      const auto first = static_cast<std::int32_t>(points.size()) + 1;
      points.insert(points.end(), shape->points.begin(), shape->points.end());
      std::vector<std::int32_t> element;
      for (const std::int32_t corner : shape->corners) element.push_back(first + corner);
      elements.push_back(element);
    }
    return meshOf(points, elements);
  };
  const auto sameBits = [](double a, double b) {
    return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b);
  };
  const auto extreme = [](double a, double b, bool smallest) {
    return smallest ? std::fmin(a, b) : std::fmax(a, b);
  };
  for (const Shape& a : shapes) {
    for (const Shape& b : shapes) {
      SCOPED_TRACE(std::string(a.name) + " then " + b.name);
      const meshprobe::MeshQuality pair = meshprobe::quality(meshOfShapes({&a, &b, &b, &a, &a}));
      const meshprobe::MeshQuality alone[] = {meshprobe::quality(meshOfShapes({&a})),
                                              meshprobe::quality(meshOfShapes({&b}))};
      // Which of the two each of the five is, and how many of each.
      constexpr std::size_t kShapeOf[] = {0, 1, 1, 0, 0};
      constexpr std::int64_t kCopies[] = {3, 2};
      for (std::size_t k = 0; k < pair.measures.size(); ++k) {
        for (std::size_t element = 0; element < std::size(kShapeOf); ++element) {
          const double found = pair.measures[k].values[element];
          const double expected = alone[kShapeOf[element]].measures[k].values[0];
          EXPECT_TRUE(sameBits(found, expected))
              << pair.measures[k].name << " of element " << element << ": " << found << " alone "
              << expected;
        }
      }
      const auto statistics = [](const meshprobe::TetGenReport& report) {
        return std::array<const meshprobe::TetGenStatistic*, 3>{
            &report.aspectRatio, &report.dihedralAngle, &report.faceAngle};
      };
      for (std::size_t s = 0; s < 3; ++s) {
        const meshprobe::TetGenStatistic& found = *statistics(pair.tetgen)[s];
        const meshprobe::TetGenStatistic& first = *statistics(alone[0].tetgen)[s];
        const meshprobe::TetGenStatistic& second = *statistics(alone[1].tetgen)[s];
        for (std::size_t bin = 0; bin < found.histogram.counts.size(); ++bin) {
          EXPECT_EQ(found.histogram.counts[bin], kCopies[0] * first.histogram.counts[bin] +
                                                     kCopies[1] * second.histogram.counts[bin])
              << "statistic " << s << " bin " << bin;
        }
        EXPECT_TRUE(sameBits(found.min, extreme(first.min, second.min, true))) << s;
        EXPECT_TRUE(sameBits(found.max, extreme(first.max, second.max, false))) << s;
      }
    }
  }
}

// A box of n^3 cubes of six tetrahedra each, and after it tetrahedra that the measures leave
// out or find flat or inverted, and one more, so that some chunk ends with one measured alone.
Mesh boxWithOddElements(int n) {
  Mesh mesh = testsupport::tetrahedronBox(n, n, n);
  const auto id = [n](int x, int y, int z) { return 1 + x + (n + 1) * (y + (n + 1) * z); };
  const std::int32_t a = id(0, 0, 0);
  const std::int32_t b = id(1, 0, 0);
  const std::int32_t c = id(2, 0, 0);
  const std::int32_t d = id(0, 1, 0);
  const std::vector<std::vector<std::int32_t>> odd = {
      {a, b, c, d},                       // flat: three corners on a line
      {a, b, b, d},                       // a repeated corner: not measured
      {b, a, d, id(0, 0, 1)},             // inverted
      {a, b, d},                          // too few ids
      {c, b, id(1, 1, 0), id(1, 0, 1)}};  // measured alone
  for (const auto& element : odd) {
    mesh.elements.append(element.data(), element.size());
    mesh.materials.push_back(4);
  }
  return mesh;
}

// The summary measures the shapes again for its histograms, four or two at a time, where
// quality() keeps their values: every figure of the report must be the same.
TEST_P(LaneSetting, SummaryReportsAsTheFullReport) {
  const Mesh mesh = boxWithOddElements(12);  // over 10,000 elements: several chunks
  for (const std::size_t worst : {std::size_t{0}, std::size_t{3}}) {
    SCOPED_TRACE("worst " + std::to_string(worst));
    const meshprobe::MeshQuality full = meshprobe::quality(mesh, worst);
    const meshprobe::MeshQuality summary = meshprobe::qualitySummary(mesh, worst);
    EXPECT_EQ(meshprobe::qualityText(summary), meshprobe::qualityText(full));
    EXPECT_EQ(meshprobe::qualityJson(summary), meshprobe::qualityJson(full));
    for (std::size_t k = 0; k < full.measures.size(); ++k) {
      EXPECT_EQ(full.measures[k].values.size(), mesh.elements.size());
      EXPECT_TRUE(summary.measures[k].values.empty()) << summary.measures[k].name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Quality, LaneSetting, ::testing::Values(nullptr, "0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return info.param == nullptr ? "AsTheProcessorAllows" : "TwoAtATime";
                         });

std::set<std::string> keysOf(const nlohmann::json& object) {
  std::set<std::string> keys;
  for (const auto& item : object.items()) keys.insert(item.key());
  return keys;
}

TEST(QualityReport, JsonHasTheDocumentedKeysAndNullsWhereNothingIsMeasured) {
  const nlohmann::json json = nlohmann::json::parse(
      meshprobe::qualityJson(meshprobe::quality(meshOf(kCorner, {{1, 2, 3, 4}}), 1)));
  EXPECT_EQ(keysOf(json),
            (std::set<std::string>{"elements", "edge_length", "measures", "tetgen", "worst"}));
  EXPECT_EQ(keysOf(json["measures"]["icn"]),
            (std::set<std::string>{"min", "max", "mean", "histogram"}));
  EXPECT_EQ(keysOf(json["measures"]["icn"]["histogram"]),
            (std::set<std::string>{"edges", "counts"}));
  EXPECT_EQ(keysOf(json["tetgen"]),
            (std::set<std::string>{"aspect_ratio", "dihedral_angle", "face_angle"}));
  EXPECT_EQ(json["tetgen"]["aspect_ratio"]["histogram"]["edges"].back(), nullptr);  // unbounded
  EXPECT_EQ(keysOf(json["worst"][0]),
            (std::set<std::string>{"element", "material", "measure", "value"}));

  const nlohmann::json empty =
      nlohmann::json::parse(meshprobe::qualityJson(meshprobe::quality(Mesh{})));
  EXPECT_EQ(empty["elements"], 0);
  EXPECT_TRUE(empty["measures"]["radius_ratio"]["min"].is_null());
  EXPECT_TRUE(empty["tetgen"]["face_angle"]["max"].is_null());
  EXPECT_TRUE(empty["worst"].empty());
}

}  // namespace

namespace {

// The measures are those of tetrahedra: a hexahedron beside one gets NaN, and no TetGen count.
TEST(Quality, MeasuresTetrahedraOnly) {
  Mesh mesh = meshOf({{0, 0, 0},
                      {1, 0, 0},
                      {1, 1, 0},
                      {0, 1, 0},
                      {0, 0, 1},
                      {1, 0, 1},
                      {1, 1, 1},
                      {0, 1, 1},
                      {0.5, 0.5, 2}},
                     {{1, 2, 3, 4, 5, 6, 7, 8}, {5, 6, 7, 9}});
  const meshprobe::MeshQuality quality = meshprobe::quality(mesh);
  for (const auto& measure : quality.measures) {
    EXPECT_TRUE(std::isnan(measure.values[0])) << measure.name;
    EXPECT_FALSE(std::isnan(measure.values[1])) << measure.name;
    EXPECT_EQ(measure.defined, 1) << measure.name;
  }
  std::int64_t aspectRatios = 0;
  for (const auto count : quality.tetgen.aspectRatio.histogram.counts) aspectRatios += count;
  EXPECT_EQ(aspectRatios, 1);
}

}  // namespace
