#include "analysis/TetrahedronShape.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace meshprobe::shape {

namespace {

using geometry::Point;
using Vector = std::array<double, 3>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

Vector minus(const Point& a, const Point& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector cross(const Vector& a, const Vector& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vector& a, const Vector& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double length(const Vector& a) {
  return std::sqrt(dot(a, a));
}
Vector combination(double s, const Vector& a, double t, const Vector& b) {
  return {s * a[0] + t * b[0], s * a[1] + t * b[1], s * a[2] + t * b[2]};
}

// The angle between two directions in degrees, its cosine kept within [-1, 1] against rounding.
template <typename Acos>
double angleOf(double cosine, Acos& acos) {
  return acos(std::clamp(cosine, -1.0, 1.0)) * kDegrees;
}
double angleOf(double cosine) {
  return angleOf(cosine, static_cast<double (&)(double)>(std::acos));
}

// For each of the edges 01 02 03 12 13 23, the two corners that it leaves out.
constexpr int kLeftOut[6][2] = {{2, 3}, {1, 3}, {1, 2}, {0, 3}, {0, 2}, {0, 1}};

// gmsh's inverse condition number: the Jacobian of the map from the regular tetrahedron of
// edge 1, J = [e01 e02 e03] W^-1, gives 3 |det J|^(2/3) / |J|_F^2. W^-1 in closed form makes
// the columns e01, (2 e02 - e01) / sqrt 3 and (3 e03 - e01 - e02) / sqrt 6, and det W^-1 sqrt 2.
double inverseConditionNumber(const Vector& e01, const Vector& e02, const Vector& e03, double det,
                              CubeRoots& cbrt) {
  if (det == 0) return 0;
  const Vector second = combination(2, e02, -1, e01);
  const Vector third = {3 * e03[0] - e01[0] - e02[0], 3 * e03[1] - e01[1] - e02[1],
                        3 * e03[2] - e01[2] - e02[2]};
  const double frobenius = dot(e01, e01) + dot(second, second) / 3 + dot(third, third) / 6;
  const double idealDet = std::fabs(det) * std::sqrt(2.0);
  return 3 * cbrt(idealDet * idealDet) / frobenius;
}

// gmsh's inverse gradient error of a straight-sided tetrahedron: sqrt 2 |det| times the mean
// of 1 / (a b c) over the twelve triples of a pair of opposite edges and one other edge.
double inverseGradientError(const std::array<double, 6>& l, double det) {
  if (det == 0) return 0;
  // Opposite pairs in the order 01-23, 02-13, 03-12 (edges 0-5, 1-4, 2-3).
  constexpr int kPairs[3][2] = {{0, 5}, {1, 4}, {2, 3}};
  double sum = 0;
  for (const auto& pair : kPairs) {
    const double product = l[pair[0]] * l[pair[1]];
    for (int other = 0; other < 6; ++other) {
      if (other != pair[0] && other != pair[1]) sum += 1 / (product * l[other]);
    }
  }
  return std::sqrt(2.0) * std::fabs(det) * sum / 12;
}

}  // namespace

TetrahedronShape shapeOf(const std::array<Point, 4>& p, ArcCosines& acos, CubeRoots& cbrt) {
  TetrahedronShape shape{};
  const Vector e[6] = {minus(p[1], p[0]), minus(p[2], p[0]), minus(p[3], p[0]),
                       minus(p[2], p[1]), minus(p[3], p[1]), minus(p[3], p[2])};
  std::array<double, 6>& l = shape.edgeLengths;
  for (int k = 0; k < 6; ++k) l[k] = length(e[k]);
  shape.shortestEdge = *std::min_element(l.begin(), l.end());
  shape.longestEdge = *std::max_element(l.begin(), l.end());
  shape.edgeRatio = shape.shortestEdge > 0 ? shape.longestEdge / shape.shortestEdge : kNaN;

  const Vector& e01 = e[0];
  const Vector& e02 = e[1];
  const Vector& e03 = e[2];
  const double det = dot(e01, cross(e02, e03));  // six times the right-hand volume

  // Twice the area vectors of the faces opposite corners 0 to 3, all pointing inwards for a
  // positive tetrahedron (the gradients of the barycentric coordinates times det).
  const Vector face[4] = {cross(e[4], e[3]), cross(e02, e03), cross(e03, e01), cross(e01, e02)};
  double faceArea[4];  // twice the areas
  for (int k = 0; k < 4; ++k) faceArea[k] = length(face[k]);
  const bool facesHaveArea = std::all_of(faceArea, faceArea + 4, [](double a) { return a > 0; });

  // The smallest angle has the largest cosine: two arc cosines instead of six.
  double smallestCosine = 2;
  double largestCosine = -2;
  for (int edge = 0; edge < 6; ++edge) {
    const int a = kLeftOut[edge][0];
    const int b = kLeftOut[edge][1];
    const double cosine = -dot(face[a], face[b]) / (faceArea[a] * faceArea[b]);
    smallestCosine = std::min(smallestCosine, cosine);
    largestCosine = std::max(largestCosine, cosine);
  }
  shape.minDihedralAngle = facesHaveArea ? angleOf(largestCosine, acos) : kNaN;
  shape.maxDihedralAngle = facesHaveArea ? angleOf(smallestCosine, acos) : kNaN;

  const double areaSum = faceArea[0] + faceArea[1] + faceArea[2] + faceArea[3];
  const double size = std::fabs(det);
  if (size > 0) {
    // Inradius |det| / sum of twice the areas; circumradius from the circumcentre relative to
    // corner 0, (|e03|^2 e01 x e02 + |e02|^2 e03 x e01 + |e01|^2 e02 x e03) / (2 det).
    const double inradius = size / areaSum;
    const Vector centre = {
        l[2] * l[2] * face[3][0] + l[1] * l[1] * face[2][0] + l[0] * l[0] * face[1][0],
        l[2] * l[2] * face[3][1] + l[1] * l[1] * face[2][1] + l[0] * l[0] * face[1][1],
        l[2] * l[2] * face[3][2] + l[1] * l[1] * face[2][2] + l[0] * l[0] * face[1][2]};
    const double circumradius = length(centre) / (2 * size);
    shape.radiusRatio = 3 * inradius / circumradius;
    // Verdict: sqrt(6) / 12 times the longest edge times the sum of twice the face areas over
    // |det|.
    shape.vtkAspectRatio = std::sqrt(6.0) / 12 * shape.longestEdge * areaSum / size;
  } else {
    shape.radiusRatio = shape.vtkAspectRatio = kNaN;
  }

  // Verdict's scaled Jacobian: det sqrt 2 over the largest product of the three edges at a
  // corner (or |det|, should it be larger).
  const double products[4] = {l[0] * l[1] * l[2], l[0] * l[3] * l[4], l[1] * l[3] * l[5],
                              l[2] * l[4] * l[5]};
  const double largest = std::max(*std::max_element(products, products + 4), size);
  shape.scaledJacobian = largest > 0 ? std::sqrt(2.0) * det / largest : kNaN;

  shape.icn = inverseConditionNumber(e01, e02, e03, det, cbrt);
  shape.ige = shape.shortestEdge > 0 ? inverseGradientError(l, det) : kNaN;
  return shape;
}

std::array<double, 3> triangleAngles(const Point& p, const Point& q, const Point& r) {
  const Vector pq = minus(q, p);
  const Vector pr = minus(r, p);
  const Vector qr = minus(r, q);
  const double a = length(pq);
  const double b = length(pr);
  const double c = length(qr);
  if (a == 0 || b == 0 || c == 0) return {kNaN, kNaN, kNaN};
  return {angleOf(dot(pq, pr) / (a * b)), angleOf(-dot(pq, qr) / (a * c)),
          angleOf(dot(pr, qr) / (b * c))};
}

}  // namespace meshprobe::shape
