/*
 * Finishes the measures of a tetrahedron from the parts that partsOf computes, and measures a
 * triangle's angles separately. Corners are loaded into one lane or two, partsOf works on the
 * lanes together, and the arc cosines and cube root are then taken one tetrahedron at a time
 * through the caller's acos and cbrt. Single and paired calls end in the same shapeOf on parts.
 */
#include "analysis/TetrahedronShape.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "analysis/ShapeParts.h"

namespace meshprobe::shape {

namespace {

using geometry::Point;
using Vector = std::array<double, 3>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

Vector minus(const Point& a, const Point& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(const Vector& a, const Vector& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double length(const Vector& a) {
  return std::sqrt(dot(a, a));
}

// The angle between two directions in degrees, its cosine kept within [-1, 1] against rounding.
double angleOf(double cosine) {
  return std::acos(std::clamp(cosine, -1.0, 1.0)) * kDegrees;
}

using lanes::Lanes;

}  // namespace

TetrahedronShape shapeOf(const ShapeParts<double>& parts, ArcCosines& acos, CubeRoots& cbrt) {
  TetrahedronShape shape{};
  std::copy(std::begin(parts.lengths), std::end(parts.lengths), shape.edgeLengths.begin());
  shape.shortestEdge = parts.shortestEdge;
  shape.longestEdge = parts.longestEdge;
  shape.edgeRatio = parts.edgeRatio;
  // The arc cosine falls as the cosine rises, so the largest cosine gives the smallest angle: 0.5
  // gives 60 degrees, -0.5 gives 120.
  shape.minDihedralAngle = parts.facesHaveArea ? acos(parts.largestCosine) * kDegrees : kNaN;
  shape.maxDihedralAngle = parts.facesHaveArea ? acos(parts.smallestCosine) * kDegrees : kNaN;
  shape.radiusRatio = parts.radiusRatio;
  shape.vtkAspectRatio = parts.vtkAspectRatio;
  shape.scaledJacobian = parts.scaledJacobian;
  // A flat one gets 0 with neither cube root nor division. Otherwise a squaredDet of 8 and a
  // frobenius of 6 give 3 * 2 / 6 = 1.
  shape.icn = parts.flat ? 0 : 3 * cbrt(parts.squaredDet) / parts.frobenius;
  shape.ige = parts.ige;
  return shape;
}

TetrahedronShape shapeOf(const std::array<Point, 4>& corners, ArcCosines& acos, CubeRoots& cbrt) {
  const Point* const tetrahedra[1] = {corners.data()};
  lanes::Corners<double> p;
  lanes::load(tetrahedra, p);
  return shapeOf(partsOf<double>(p), acos, cbrt);
}

std::array<TetrahedronShape, 2> shapesOf(const std::array<Point, 4>& first,
                                         const std::array<Point, 4>& second, ArcCosines& acos,
                                         CubeRoots& cbrt) {
  const Point* const tetrahedra[2] = {first.data(), second.data()};
  lanes::Corners<Lanes> p;
  lanes::load(tetrahedra, p);
  const ShapeParts<Lanes> parts = partsOf<Lanes>(p);
  return {shapeOf(partsOfLane(parts, 0), acos, cbrt), shapeOf(partsOfLane(parts, 1), acos, cbrt)};
}

std::array<double, 3> triangleAngles(const Point& p, const Point& q, const Point& r) {
  const Vector pq = minus(q, p);
  const Vector pr = minus(r, p);
  const Vector qr = minus(r, q);
  const double a = length(pq);
  const double b = length(pr);
  const double c = length(qr);
  // Each length divides two of the cosines, so one zero side voids all three angles.
  if (a == 0 || b == 0 || c == 0) return {kNaN, kNaN, kNaN};
  // At q the sides are qp and qr, hence the minus on pq; at r both are reversed and the signs
  // cancel.
  return {angleOf(dot(pq, pr) / (a * b)), angleOf(-dot(pq, qr) / (a * c)),
          angleOf(dot(pr, qr) / (b * c))};
}

}  // namespace meshprobe::shape
