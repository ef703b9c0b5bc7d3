#include "analysis/TetGenStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "analysis/Lanes.h"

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

using lanes::broadcast;
using lanes::clampedCosine;
using lanes::larger;
using lanes::magnitude;
template <typename Real>
using LaneVector = lanes::Vector<Real>;

// Gaussian elimination with scaled partial pivoting of a 3 x 3 matrix, kept factorised for
// several right-hand sides, in the order of operations of TetGen's solver, of one matrix (Real a
// double) or of two (lanes). TetGen pivots through a table of row indices; the rows are
// exchanged here instead, which does the same arithmetic and lets the compiler keep the matrix
// in registers. Lanes pivot each on its own: a row exchange or an update that TetGen skips is
// picked lane by lane, and a lane that TetGen would give up on goes on to no effect.
template <typename Real>
class Factorisation {
 public:
  using Condition = decltype(Real{} < Real{});

  explicit Factorisation(const LaneVector<Real> (&rows)[3]) {
    const Real zero = broadcast<Real>(0);
    for (int i = 0; i < 3; ++i) {
      lu_[i][0] = rows[i].x;
      lu_[i][1] = rows[i].y;
      lu_[i][2] = rows[i].z;
      order_[i] = broadcast<Real>(i);
    }
    Condition singular = zero != zero;
    Real scales[3];
    for (int i = 0; i < 3; ++i) {
      Real biggest = zero;
      for (int j = 0; j < 3; ++j) biggest = larger(biggest, magnitude(lu_[i][j]));
      singular = singular | (biggest == zero);
      scales[i] = 1.0 / biggest;
    }
    for (int k = 0; k < 2; ++k) {
      Real biggest = zero;
      Real pivotRow = broadcast<Real>(k);
      for (int i = k; i < 3; ++i) {
        const Real scaled = magnitude(lu_[i][k]) * scales[i];
        const Condition bigger = biggest < scaled;
        biggest = bigger ? scaled : biggest;
        pivotRow = bigger ? broadcast<Real>(i) : pivotRow;
      }
      singular = singular | (biggest == zero);
      for (int i = k + 1; i < 3; ++i) {
        const Condition exchange = pivotRow == broadcast<Real>(i);
        for (int j = 0; j < 3; ++j) exchangeWhere(exchange, lu_[k][j], lu_[i][j]);
        exchangeWhere(exchange, scales[k], scales[i]);
        exchangeWhere(exchange, order_[k], order_[i]);
      }
      const Real pivot = lu_[k][k];
      for (int i = k + 1; i < 3; ++i) {
        const Real factor = lu_[i][k] / pivot;
        lu_[i][k] = factor;
        const Condition skipped = factor == zero;
        for (int j = k + 1; j < 3; ++j)
          lu_[i][j] = skipped ? lu_[i][j] : lu_[i][j] - factor * lu_[k][j];
      }
    }
    regular_ = (singular == (zero != zero)) & (lu_[2][2] != zero);
  }

  Condition regular() const { return regular_; }

  // The solution for the unit vector of coordinate `unit`.
  LaneVector<Real> solveUnit(int unit) const {
    const Real zero = broadcast<Real>(0);
    const Real one = broadcast<Real>(1);
    Real x[3];
    for (int i = 0; i < 3; ++i) {
      Real sum = zero;
      for (int j = 0; j < i; ++j) sum += lu_[i][j] * x[j];
      x[i] = (order_[i] == broadcast<Real>(unit) ? one : zero) - sum;
    }
    for (int i = 2; i >= 0; --i) {
      Real sum = zero;
      for (int j = i + 1; j < 3; ++j) sum += lu_[i][j] * x[j];
      x[i] = (x[i] - sum) / lu_[i][i];
    }
    return {x[0], x[1], x[2]};
  }

 private:
  static void exchangeWhere(Condition exchange, Real& a, Real& b) {
    const Real first = a;
    a = exchange ? b : a;
    b = exchange ? first : b;
  }

  Real lu_[3][3];
  Real order_[3];  // the matrix's row that each row of lu_ came from
  Condition regular_;
};

// TetGen's figures of one tetrahedron (Real a double) or of two (lanes), in TetGen's order.
template <typename Real>
struct Figures {
  typename Factorisation<Real>::Condition counted;
  Real aspectRatio;
  Real dihedralCosines[6];
};

template <typename Real>
Figures<Real> figuresOf(const lanes::Corners<Real>& p) {
  Figures<Real> result;
  const LaneVector<Real> edges[6] = {lanes::minus(p[0], p[3]), lanes::minus(p[1], p[3]),
                                     lanes::minus(p[2], p[3]), lanes::minus(p[1], p[0]),
                                     lanes::minus(p[2], p[1]), lanes::minus(p[0], p[2])};
  Real longest = broadcast<Real>(0);
  for (const LaneVector<Real>& edge : edges) longest = larger(longest, lanes::dot(edge, edge));

  const LaneVector<Real> rows[3] = {edges[0], edges[1], edges[2]};
  const Factorisation<Real> factorisation(rows);
  // TetGen skips what it cannot factorise only when the volume is not positive; it measures a
  // nearly flat one in another way, which is left out here too.
  result.counted = factorisation.regular();
  LaneVector<Real> normals[4];
  // Inwards, of length one over the height.
  for (int j = 0; j < 3; ++j) normals[j] = factorisation.solveUnit(j);
  normals[3] = {-normals[0].x - normals[1].x - normals[2].x,
                -normals[0].y - normals[1].y - normals[2].y,
                -normals[0].z - normals[1].z - normals[2].z};
  Real inverseHeights[4];
  for (int i = 0; i < 4; ++i) {
    inverseHeights[i] = lanes::squareRoot(lanes::dot(normals[i], normals[i]));
    normals[i] = {normals[i].x / inverseHeights[i], normals[i].y / inverseHeights[i],
                  normals[i].z / inverseHeights[i]};
  }
  // TetGen takes the smallest height of corners 0 to 2 only.
  const Real largestInverse =
      larger(inverseHeights[0], larger(inverseHeights[1], inverseHeights[2]));
  result.aspectRatio = lanes::squareRoot(longest) * largestInverse;
  // At the edges 23, 13, 12 (between face 0 and faces 1 to 3), 03, 02 and 01.
  constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (int k = 0; k < 6; ++k) {
    result.dihedralCosines[k] =
        clampedCosine(-lanes::dot(normals[kPairs[k][0]], normals[kPairs[k][1]]));
  }
  return result;
}

template <typename Real>
Tetrahedron laneOf(const Figures<Real>& figures, int which) {
  Tetrahedron result;
  if (!lanes::lane(figures.counted, which)) return result;
  result.counted = true;
  result.aspectRatio = lanes::lane(figures.aspectRatio, which);
  for (int k = 0; k < 6; ++k)
    result.dihedralCosines[k] = lanes::lane(figures.dihedralCosines[k], which);
  return result;
}

// TetGen's first, second and third corner of each face version.
constexpr int kFaceCorners[4][3] = {{3, 2, 1}, {3, 0, 2}, {1, 0, 3}, {1, 2, 0}};
// The corners of edges 01 02 03 12 13 23, and the edge between two corners.
constexpr int kEdgeCorners[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
constexpr std::size_t kEdgeOf[4][4] = {{6, 0, 1, 2}, {0, 6, 3, 4}, {1, 3, 6, 5}, {2, 4, 5, 6}};
// The edge of the tetrahedron as it stands that is each edge of it with its first two corners
// swapped.
constexpr std::size_t kSwappedEdge[6] = {0, 3, 4, 1, 2, 5};

// The length of edge `edge` of the corners in TetGen's order, from the lengths of the edges of
// the tetrahedron as it stands. Looked up rather than the lengths swapped in place, which would
// read, two at a time, lengths that were just written one at a time.
double lengthOf(const EdgeLengths& lengths, std::size_t edge, bool swapped) {
  return lengths[swapped ? kSwappedEdge[edge] : edge];
}

// The cosines of the three angles of a face (Real a double), or of two faces of one tetrahedron
// (lanes), at its first, second and third corner, as TetGen computes them. Each side's length
// serves the two angles at its ends, and a side's vector and its opposite give the same length,
// as the element's edge does.
template <typename Real>
struct FaceSides {
  FaceSides(const Corners& p, int version, const EdgeLengths& lengths, bool swapped) {
    const int* const corners = kFaceCorners[version];
    const auto point = [&p, corners](int k) {
      const Point& q = p[corners[k]];
      return LaneVector<double>{q.x, q.y, q.z};
    };
    const auto length = [&lengths, corners, swapped](int from, int to) {
      return lengthOf(lengths, kEdgeOf[corners[from]][corners[to]], swapped);
    };
    measure(point(0), point(1), point(2), length(0, 1), length(0, 2), length(1, 2));
  }
  FaceSides(const Corners& p, int first, int second, const EdgeLengths& lengths, bool swapped) {
    const int* const one = kFaceCorners[first];
    const int* const other = kFaceCorners[second];
    const auto point = [&p, one, other](int k) {
      const Point& q = p[one[k]];
      const Point& r = p[other[k]];
      return LaneVector<lanes::Lanes>{lanes::Lanes{q.x, r.x}, lanes::Lanes{q.y, r.y},
                                      lanes::Lanes{q.z, r.z}};
    };
    const auto length = [&lengths, one, other, swapped](int from, int to) {
      return lanes::Lanes{lengthOf(lengths, kEdgeOf[one[from]][one[to]], swapped),
                          lengthOf(lengths, kEdgeOf[other[from]][other[to]], swapped)};
    };
    measure(point(0), point(1), point(2), length(0, 1), length(0, 2), length(1, 2));
  }

  Real cosines[3];

 private:
  void measure(const LaneVector<Real>& a, const LaneVector<Real>& b, const LaneVector<Real>& c,
               Real lengthAB, Real lengthAC, Real lengthBC) {
    const LaneVector<Real> ab = lanes::minus(b, a);
    const LaneVector<Real> ac = lanes::minus(c, a);
    const LaneVector<Real> bc = lanes::minus(c, b);
    const LaneVector<Real> ba = lanes::minus(a, b);
    const LaneVector<Real> ca = lanes::minus(a, c);
    const LaneVector<Real> cb = lanes::minus(b, c);
    cosines[0] = clampedCosine(lanes::dot(ab, ac) / (lengthAB * lengthAC));
    cosines[1] = clampedCosine(lanes::dot(bc, ba) / (lengthBC * lengthAB));
    cosines[2] = clampedCosine(lanes::dot(ca, cb) / (lengthAC * lengthBC));
  }
};

}  // namespace

bool swapsFirstTwo(const Corners& p) {
  return orientation(p[0], p[1], p[2], p[3]) > 0;
}

Corners tetgenOrder(Corners corners) {
  if (swapsFirstTwo(corners)) std::swap(corners[0], corners[1]);
  return corners;
}

Tetrahedron measure(const Corners& corners) {
  lanes::Corners<double> p;
  lanes::load(corners, p);
  return laneOf(figuresOf<double>(p), 0);
}

std::array<Tetrahedron, 2> measure(const Corners& first, const Corners& second) {
  lanes::Corners<lanes::Lanes> p;
  lanes::load(first, second, p);
  const Figures<lanes::Lanes> figures = figuresOf<lanes::Lanes>(p);
  return {laneOf(figures, 0), laneOf(figures, 1)};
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

std::array<double, 3> faceCosines(const Corners& corners, int version, const EdgeLengths& lengths,
                                  bool swapped) {
  const FaceSides<double> sides(corners, version, lengths, swapped);
  return {sides.cosines[0], sides.cosines[1], sides.cosines[2]};
}

std::array<std::array<double, 3>, 2> faceCosines(const Corners& corners, int first, int second,
                                                 const EdgeLengths& lengths, bool swapped) {
  const FaceSides<lanes::Lanes> sides(corners, first, second, lengths, swapped);
  std::array<std::array<double, 3>, 2> cosines{};
  for (int face = 0; face < 2; ++face) {
    for (int k = 0; k < 3; ++k) cosines[face][k] = sides.cosines[k][face];
  }
  return cosines;
}

}  // namespace meshprobe::tetgen
