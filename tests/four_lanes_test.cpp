// The four-lane measures of quality (AVX2) against one tetrahedron at a time: every figure of
// the shape and of TetGen's view the same to the bit, for tetrahedra of every kind in every
// lane. Skipped where the processor has no AVX2 (or MESHPROBE_AVX2=0 turns it off).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis/FourLanes.h"
#include "analysis/TetGenStatistics.h"
#include "analysis/TetrahedronShape.h"

namespace {

using meshprobe::geometry::Point;
using Corners = std::array<Point, 4>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Named {
  const char* name;
  Corners corners;
};

// Tetrahedra whose arithmetic takes every way: signs, pivots, zeros, overflow, NaN.
const std::vector<Named> kTetrahedra = {
    {"regular", {{{0, 0, 0}, {1, 0, 0}, {0.5, std::sqrt(0.75), 0}, {0.5, 0.25, 0.8}}}},
    {"inverted", {{{1, 0, 0}, {0, 0, 0}, {0.5, std::sqrt(0.75), 0}, {0.5, 0.25, 0.8}}}},
    {"corner", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}},
    {"flat", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}}},
    {"collinear", {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 1, 0}}}},
    {"sliver", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1e-9}}}},
    {"needle", {{{0, 1e-7, 0}, {0, 0, 0}, {0, 0, 1e3}, {1e-7, 0, 0}}}},
    {"far", {{{1e8, 1e8, 1e8}, {1e8 + 1, 1e8, 1e8}, {1e8, 1e8 + 2, 1e8}, {1e8, 1e8, 1e8 + 3}}}},
    {"tiny", {{{0, 0, 0}, {1e-160, 0, 0}, {0, 1e-160, 0}, {0, 0, 1e-160}}}},
    {"subnormal", {{{0, 0, 0}, {3e-310, 0, 0}, {0, 5e-310, 0}, {1e-310, 2e-310, 4e-310}}}},
    {"huge", {{{0, 0, 0}, {1e200, 0, 0}, {0, 1e200, 0}, {0, 0, 1e200}}}},
    {"repeated", {{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}}}},
    {"one point", {{{2, 3, 4}, {2, 3, 4}, {2, 3, 4}, {2, 3, 4}}}},
    {"negative zeros", {{{-0.0, -0.0, -0.0}, {-1, -0.0, 0}, {0, -1, -0.0}, {-0.0, 0, -1}}}},
    {"NaN corner", {{{0, 0, 0}, {1, 0, 0}, {0, kNaN, 0}, {0, 0, 1}}}},
    {"infinite corner", {{{0, 0, 0}, {kInfinity, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"pivots below", {{{0, 0, 0}, {1e-3, 5, 1}, {7, 1e-4, 2}, {3, 2, 1e-5}}}},
};

// Every bit of a number, the sign of a zero too. A NaN is a NaN: which of two NaN operands an
// operation passes on (and so its sign) is the compiler's choice of operand order, in one lane
// as in four, and no report shows it.
std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

void expectSameBits(double found, double alone, const std::string& what) {
  if (std::isnan(alone)) {
    EXPECT_TRUE(std::isnan(found)) << what << ": " << found << " alone NaN";
    return;
  }
  EXPECT_EQ(bitsOf(found), bitsOf(alone)) << what << ": " << found << " alone " << alone;
}

void expectSameShape(const meshprobe::shape::TetrahedronShape& found,
                     const meshprobe::shape::TetrahedronShape& alone, const std::string& what) {
  using Shape = meshprobe::shape::TetrahedronShape;
  const std::pair<const char*, double Shape::*> fields[] = {
      {"shortest edge", &Shape::shortestEdge},
      {"longest edge", &Shape::longestEdge},
      {"edge ratio", &Shape::edgeRatio},
      {"min dihedral", &Shape::minDihedralAngle},
      {"max dihedral", &Shape::maxDihedralAngle},
      {"radius ratio", &Shape::radiusRatio},
      {"icn", &Shape::icn},
      {"ige", &Shape::ige},
      {"vtk aspect ratio", &Shape::vtkAspectRatio},
      {"scaled jacobian", &Shape::scaledJacobian}};
  for (const auto& [name, field] : fields) expectSameBits(found.*field, alone.*field, what + name);
  for (std::size_t k = 0; k < 6; ++k)
    expectSameBits(found.edgeLengths[k], alone.edgeLengths[k], what + "edge " + std::to_string(k));
}

void expectSameFigures(const meshprobe::tetgen::Tetrahedron& found,
                       const meshprobe::tetgen::Tetrahedron& alone, const std::string& what) {
  ASSERT_EQ(found.counted, alone.counted) << what;
  expectSameBits(found.aspectRatio, alone.aspectRatio, what + "aspect ratio");
  for (std::size_t k = 0; k < 6; ++k) {
    expectSameBits(found.dihedralCosines[k], alone.dihedralCosines[k],
                   what + "dihedral cosine " + std::to_string(k));
  }
}

// Measures the four in lanes and each alone, and compares.
void expectAsAlone(const std::array<const Named*, 4>& group) {
  meshprobe::ArcCosines acos;
  meshprobe::CubeRoots cbrt;
  Corners tetgenOrder[4];
  const Point* asItStands[4];
  const Point* inTetgenOrder[4];
  for (std::size_t k = 0; k < 4; ++k) {
    tetgenOrder[k] = meshprobe::tetgen::tetgenOrder(group[k]->corners);
    asItStands[k] = group[k]->corners.data();
    inTetgenOrder[k] = tetgenOrder[k].data();
  }
  meshprobe::shape::ShapeParts<double> shapes[4];
  meshprobe::tetgen::Figures<double> figures[4];
  meshprobe::fourlanes::measure(asItStands, inTetgenOrder, shapes, figures);
  for (std::size_t k = 0; k < 4; ++k) {
    const std::string what = std::string(group[k]->name) + " in lane " + std::to_string(k) + ", ";
    expectSameShape(meshprobe::shape::shapeOf(shapes[k], acos, cbrt),
                    meshprobe::shape::shapeOf(group[k]->corners, acos, cbrt), what);
    expectSameFigures(meshprobe::tetgen::counted(figures[k]),
                      meshprobe::tetgen::measure(tetgenOrder[k]), what);
  }
}

class FourLanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!meshprobe::fourlanes::available()) GTEST_SKIP() << "no AVX2 here, or MESHPROBE_AVX2=0";
  }
};

// Each named tetrahedron in every lane beside every other: all ordered pairs, one in lanes 0
// and 2, the other in lanes 1 and 3, and then the reverse quarter turn.
TEST_F(FourLanesTest, NamedTetrahedraMeasureAsAlone) {
  for (const Named& a : kTetrahedra) {
    for (const Named& b : kTetrahedra) {
      expectAsAlone({&a, &b, &a, &b});
      expectAsAlone({&b, &b, &a, &a});
      if (HasFailure()) return;
    }
  }
}

// Random tetrahedra of coordinates over many scales, some of their corners made equal or put on
// one plane, four different ones at a time.
TEST_F(FourLanesTest, RandomTetrahedraMeasureAsAlone) {
  std::mt19937_64 random(20261221);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> exponent(-300, 300);
  std::uniform_int_distribution<int> kind(0, 9);
  const auto randomTetrahedron = [&] {
    const double scale = std::ldexp(1.0, exponent(random) / 3);
    Corners corners;
    for (Point& p : corners) p = {unit(random) * scale, unit(random) * scale, unit(random) * scale};
    switch (kind(random)) {
      case 0:
        corners[3] = corners[1];  // two corners the same
        break;
      case 1:
        for (Point& p : corners) p.z = corners[0].z;  // flat
        break;
      case 2:
        for (Point& p : corners) p.x = std::round(p.x / scale * 4) * scale;  // on a lattice
        break;
      default:
        break;
    }
    return corners;
  };
  std::vector<Named> tetrahedra;
  for (int k = 0; k < 20000; ++k) tetrahedra.push_back({"random", randomTetrahedron()});
  for (std::size_t k = 0; k + 4 <= tetrahedra.size(); k += 4) {
    expectAsAlone({&tetrahedra[k], &tetrahedra[k + 1], &tetrahedra[k + 2], &tetrahedra[k + 3]});
    if (HasFailure()) {
      ADD_FAILURE() << "at tetrahedra " << k << " to " << k + 3;
      return;
    }
  }
}

}  // namespace
