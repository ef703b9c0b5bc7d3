#include "analysis/TetGenStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace meshprobe::tetgen {

namespace {

using geometry::Point;
using Vector = std::array<double, 3>;

constexpr double kPi = 3.14159265358979323846;

double dot(const Vector& a, const Vector& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector minus(const Point& a, const Point& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The sign of det(a - d, b - d, c - d): TetGen's orientation of a tetrahedron a b c d, negative
// for the ones that it keeps.
double orientation(const Point& a, const Point& b, const Point& c, const Point& d) {
  const Vector u = minus(a, d);
  const Vector v = minus(b, d);
  const Vector w = minus(c, d);
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
         u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// Gaussian elimination with scaled partial pivoting of a 3 x 3 matrix, kept factorised for
// several right-hand sides, in the order of operations of TetGen's solver. TetGen pivots through
// a table of row indices; the rows are exchanged here instead, which does the same arithmetic
// and lets the compiler keep the matrix in registers.
class Factorisation {
 public:
  explicit Factorisation(const Vector (&rows)[3]) : lu_{rows[0], rows[1], rows[2]} {
    double scales[3];
    for (int i = 0; i < 3; ++i) {
      double biggest = 0;
      for (int j = 0; j < 3; ++j) biggest = std::max(biggest, std::fabs(lu_[i][j]));
      if (biggest == 0) return;
      scales[i] = 1.0 / biggest;
    }
    for (int k = 0; k < 2; ++k) {
      double biggest = 0;
      int pivotRow = k;
      for (int i = k; i < 3; ++i) {
        const double scaled = std::fabs(lu_[i][k]) * scales[i];
        if (biggest < scaled) {
          biggest = scaled;
          pivotRow = i;
        }
      }
      if (biggest == 0) return;
      if (pivotRow != k) {
        std::swap(lu_[k], lu_[pivotRow]);
        std::swap(scales[k], scales[pivotRow]);
        std::swap(order_[k], order_[pivotRow]);
      }
      const double pivot = lu_[k][k];
      for (int i = k + 1; i < 3; ++i) {
        const double factor = lu_[i][k] / pivot;
        lu_[i][k] = factor;
        if (factor == 0) continue;
        for (int j = k + 1; j < 3; ++j) lu_[i][j] -= factor * lu_[k][j];
      }
    }
    regular_ = lu_[2][2] != 0;
  }

  bool regular() const { return regular_; }

  // The solution for the unit vector of coordinate `unit`.
  Vector solveUnit(int unit) const {
    Vector x{};
    for (int i = 0; i < 3; ++i) {
      double sum = 0;
      for (int j = 0; j < i; ++j) sum += lu_[i][j] * x[j];
      x[i] = (order_[i] == unit ? 1.0 : 0.0) - sum;
    }
    for (int i = 2; i >= 0; --i) {
      double sum = 0;
      for (int j = i + 1; j < 3; ++j) sum += lu_[i][j] * x[j];
      x[i] = (x[i] - sum) / lu_[i][i];
    }
    return x;
  }

 private:
  Vector lu_[3];
  int order_[3] = {0, 1, 2};  // the matrix's row that each row of lu_ came from
  bool regular_ = false;
};

double clamped(double cosine) {
  if (cosine < -1.0) return -1.0;
  return cosine > 1.0 ? 1.0 : cosine;
}

// TetGen's first, second and third corner of each face version.
constexpr int kFaceCorners[4][3] = {{3, 2, 1}, {3, 0, 2}, {1, 0, 3}, {1, 2, 0}};
// The corners of edges 01 02 03 12 13 23, and the edge between two corners.
constexpr int kEdgeCorners[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
constexpr std::size_t kEdgeOf[4][4] = {{6, 0, 1, 2}, {0, 6, 3, 4}, {1, 3, 6, 5}, {2, 4, 5, 6}};

}  // namespace

bool swapsFirstTwo(const Corners& p) {
  return orientation(p[0], p[1], p[2], p[3]) > 0;
}

Corners tetgenOrder(Corners corners) {
  if (swapsFirstTwo(corners)) std::swap(corners[0], corners[1]);
  return corners;
}

Tetrahedron measure(const Corners& p) {
  Tetrahedron result;
  const Vector edges[6] = {minus(p[0], p[3]), minus(p[1], p[3]), minus(p[2], p[3]),
                           minus(p[1], p[0]), minus(p[2], p[1]), minus(p[0], p[2])};
  double longest = 0;
  for (const Vector& edge : edges) longest = std::max(longest, dot(edge, edge));

  const Vector rows[3] = {edges[0], edges[1], edges[2]};
  const Factorisation factorisation(rows);
  // TetGen skips what it cannot factorise only when the volume is not positive; it measures a
  // nearly flat one in another way, which is left out here too.
  if (!factorisation.regular()) return result;
  Vector normals[4];
  // Inwards, of length one over the height.
  for (int j = 0; j < 3; ++j) normals[j] = factorisation.solveUnit(j);
  for (int i = 0; i < 3; ++i) normals[3][i] = -normals[0][i] - normals[1][i] - normals[2][i];
  double inverseHeights[4];
  for (int i = 0; i < 4; ++i) {
    inverseHeights[i] = std::sqrt(dot(normals[i], normals[i]));
    for (int j = 0; j < 3; ++j) normals[i][j] /= inverseHeights[i];
  }
  // TetGen takes the smallest height of corners 0 to 2 only.
  const double largestInverse =
      std::max(inverseHeights[0], std::max(inverseHeights[1], inverseHeights[2]));
  result.aspectRatio = std::sqrt(longest) * largestInverse;
  // At the edges 23, 13, 12 (between face 0 and faces 1 to 3), 03, 02 and 01.
  constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (int k = 0; k < 6; ++k)
    result.dihedralCosines[k] = clamped(-dot(normals[kPairs[k][0]], normals[kPairs[k][1]]));
  result.counted = true;
  return result;
}

double dihedralDegrees(double cosine, ArcCosines& acos) {
  return acos(cosine) / kPi * 180.0;
}

std::array<double, 3> faceAngles(const std::array<double, 3>& cosines, const bool (&wanted)[3],
                                 ArcCosines& acos) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // The third angle is what the first two leave: it needs both.
  const double first = wanted[0] || wanted[2] ? acos(cosines[0]) : kNaN;
  const double second = wanted[1] || wanted[2] ? acos(cosines[1]) : kNaN;
  const double third = wanted[2] ? kPi - (first + second) : kNaN;
  return {first * 180.0 / kPi, second * 180.0 / kPi, third * 180.0 / kPi};
}

EdgeLengths edgeLengths(const Corners& p) {
  EdgeLengths lengths{};
  for (int edge = 0; edge < 6; ++edge) {
    const Vector side = minus(p[kEdgeCorners[edge][1]], p[kEdgeCorners[edge][0]]);
    lengths[static_cast<std::size_t>(edge)] = std::sqrt(dot(side, side));
  }
  return lengths;
}

std::array<double, 3> faceCosines(const Corners& p, int version, const EdgeLengths& lengths) {
  const int* const corners = kFaceCorners[version];
  const Point& a = p[corners[0]];
  const Point& b = p[corners[1]];
  const Point& c = p[corners[2]];
  const Vector ab = minus(b, a);
  const Vector ac = minus(c, a);
  const Vector bc = minus(c, b);
  // Each side's length serves the two angles at its ends, and a side's vector and its opposite
  // give the same length, as the element's edge does.
  const double lengthAB = lengths[kEdgeOf[corners[0]][corners[1]]];
  const double lengthAC = lengths[kEdgeOf[corners[0]][corners[2]]];
  const double lengthBC = lengths[kEdgeOf[corners[1]][corners[2]]];
  const Vector ba = minus(a, b);
  const Vector ca = minus(a, c);
  const Vector cb = minus(b, c);
  return {clamped(dot(ab, ac) / (lengthAB * lengthAC)),
          clamped(dot(bc, ba) / (lengthBC * lengthAB)),
          clamped(dot(ca, cb) / (lengthAC * lengthBC))};
}

}  // namespace meshprobe::tetgen
