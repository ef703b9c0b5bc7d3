#include "analysis/TetGenStatistics.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "analysis/Lanes.h"
#include "analysis/TetGenFigures.h"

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

using lanes::clampedCosine;
template <typename Real>
using LaneVector = lanes::Vector<Real>;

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

Tetrahedron counted(const Figures<double>& figures) {
  Tetrahedron result;
  if (!figures.counted) return result;
  result.counted = true;
  result.aspectRatio = figures.aspectRatio;
  std::copy(std::begin(figures.dihedralCosines), std::end(figures.dihedralCosines),
            result.dihedralCosines.begin());
  return result;
}

Tetrahedron measure(const Corners& corners) {
  const Point* const tetrahedra[1] = {corners.data()};
  lanes::Corners<double> p;
  lanes::load(tetrahedra, p);
  return counted(figuresOf<double>(p));
}

std::array<Tetrahedron, 2> measure(const Corners& first, const Corners& second) {
  const Point* const tetrahedra[2] = {first.data(), second.data()};
  lanes::Corners<lanes::Lanes> p;
  lanes::load(tetrahedra, p);
  const Figures<lanes::Lanes> figures = figuresOf<lanes::Lanes>(p);
  return {counted(figuresOfLane(figures, 0)), counted(figuresOfLane(figures, 1))};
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
