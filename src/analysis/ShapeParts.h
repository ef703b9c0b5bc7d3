#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

#include "analysis/Lanes.h"

// The arithmetic of a tetrahedron's shape (see TetrahedronShape.h), of one tetrahedron (Real a
// double) or of one in each lane, written once for all. The AVX2 unit instantiates it for four
// lanes, the others for one and two.
namespace meshprobe::shape {

// The measures of a tetrahedron but for their arc cosines and cube roots, which are remembered
// one value at a time (shapeOf takes them).
template <typename Real>
struct ShapeParts {
  using Condition = lanes::Condition<Real>;
  Real lengths[6];
  Real shortestEdge;
  Real longestEdge;
  Real edgeRatio;
  Condition facesHaveArea;
  // Within [-1, 1]: of the smallest and the largest dihedral angle.
  Real largestCosine;
  Real smallestCosine;
  Real radiusRatio;
  Real vtkAspectRatio;
  Real scaledJacobian;
  // gmsh's inverse condition number is 3 cbrt(squaredDet) / frobenius, 0 for a flat one.
  Condition flat;
  Real squaredDet;
  Real frobenius;
  Real ige;
};

template <typename Real>
Real lengthOf(const lanes::Vector<Real>& a) {
  return lanes::squareRoot(lanes::dot(a, a));
}

template <typename Real>
ShapeParts<Real> partsOf(const lanes::Corners<Real>& p) {
  using lanes::broadcast;
  using lanes::larger;
  using lanes::smaller;
  using LaneVector = lanes::Vector<Real>;
  // For each of the edges 01 02 03 12 13 23, the two corners that it leaves out.
  constexpr int kLeftOut[6][2] = {{2, 3}, {1, 3}, {1, 2}, {0, 3}, {0, 2}, {0, 1}};
  ShapeParts<Real> parts;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const Real nan = broadcast<Real>(kNaN);
  const Real zero = broadcast<Real>(0);
  const LaneVector e[6] = {lanes::minus(p[1], p[0]), lanes::minus(p[2], p[0]),
                           lanes::minus(p[3], p[0]), lanes::minus(p[2], p[1]),
                           lanes::minus(p[3], p[1]), lanes::minus(p[3], p[2])};
  Real* const l = parts.lengths;
  for (int k = 0; k < 6; ++k) l[k] = lengthOf(e[k]);
  // As std::min_element and std::max_element pick them.
  parts.shortestEdge = parts.longestEdge = l[0];
  for (int k = 1; k < 6; ++k) {
    parts.shortestEdge = smaller(parts.shortestEdge, l[k]);
    parts.longestEdge = larger(parts.longestEdge, l[k]);
  }
  parts.edgeRatio = parts.shortestEdge > zero ? parts.longestEdge / parts.shortestEdge : nan;

  const LaneVector& e01 = e[0];
  const LaneVector& e02 = e[1];
  const LaneVector& e03 = e[2];
  const Real det = lanes::dot(e01, lanes::cross(e02, e03));  // six times the right-hand volume

  // Twice the area vectors of the faces opposite corners 0 to 3, all pointing inwards for a
  // positive tetrahedron (the gradients of the barycentric coordinates times det).
  const LaneVector face[4] = {lanes::cross(e[4], e[3]), lanes::cross(e02, e03),
                              lanes::cross(e03, e01), lanes::cross(e01, e02)};
  Real faceArea[4];  // twice the areas
  for (int k = 0; k < 4; ++k) faceArea[k] = lengthOf(face[k]);
  parts.facesHaveArea =
      (faceArea[0] > zero) & (faceArea[1] > zero) & (faceArea[2] > zero) & (faceArea[3] > zero);

  // The smallest angle has the largest cosine: two arc cosines instead of six.
  Real smallestCosine = broadcast<Real>(2);
  Real largestCosine = broadcast<Real>(-2);
  for (int edge = 0; edge < 6; ++edge) {
    const int a = kLeftOut[edge][0];
    const int b = kLeftOut[edge][1];
    const Real cosine = -lanes::dot(face[a], face[b]) / (faceArea[a] * faceArea[b]);
    smallestCosine = smaller(smallestCosine, cosine);
    largestCosine = larger(largestCosine, cosine);
  }
  parts.largestCosine = lanes::clampedCosine(largestCosine);
  parts.smallestCosine = lanes::clampedCosine(smallestCosine);

  const Real areaSum = faceArea[0] + faceArea[1] + faceArea[2] + faceArea[3];
  const Real size = lanes::magnitude(det);
  // Inradius |det| / sum of twice the areas; circumradius from the circumcentre relative to
  // corner 0, (|e03|^2 e01 x e02 + |e02|^2 e03 x e01 + |e01|^2 e02 x e03) / (2 det).
  const Real inradius = size / areaSum;
  const LaneVector centre = {
      l[2] * l[2] * face[3].x + l[1] * l[1] * face[2].x + l[0] * l[0] * face[1].x,
      l[2] * l[2] * face[3].y + l[1] * l[1] * face[2].y + l[0] * l[0] * face[1].y,
      l[2] * l[2] * face[3].z + l[1] * l[1] * face[2].z + l[0] * l[0] * face[1].z};
  const Real circumradius = lengthOf(centre) / (2 * size);
  parts.radiusRatio = size > zero ? 3 * inradius / circumradius : nan;
  // Verdict: sqrt(6) / 12 times the longest edge times the sum of twice the face areas over
  // |det|.
  const double verdictScale = std::sqrt(6.0) / 12;
  parts.vtkAspectRatio = size > zero ? verdictScale * parts.longestEdge * areaSum / size : nan;

  // Verdict's scaled Jacobian: det sqrt 2 over the largest product of the three edges at a
  // corner (or |det|, should it be larger).
  const Real products[4] = {l[0] * l[1] * l[2], l[0] * l[3] * l[4], l[1] * l[3] * l[5],
                            l[2] * l[4] * l[5]};
  Real largest = products[0];
  for (int k = 1; k < 4; ++k) largest = larger(largest, products[k]);
  largest = larger(largest, size);
  const double root2 = std::sqrt(2.0);
  parts.scaledJacobian = largest > zero ? root2 * det / largest : nan;

  // gmsh's inverse condition number: the Jacobian of the map from the regular tetrahedron of
  // edge 1, J = [e01 e02 e03] W^-1, gives 3 |det J|^(2/3) / |J|_F^2. W^-1 in closed form makes
  // the columns e01, (2 e02 - e01) / sqrt 3 and (3 e03 - e01 - e02) / sqrt 6, and det W^-1
  // sqrt 2.
  parts.flat = det == zero;
  const LaneVector second = {2 * e02.x + -1 * e01.x, 2 * e02.y + -1 * e01.y,
                             2 * e02.z + -1 * e01.z};
  const LaneVector third = {3 * e03.x - e01.x - e02.x, 3 * e03.y - e01.y - e02.y,
                            3 * e03.z - e01.z - e02.z};
  parts.frobenius =
      lanes::dot(e01, e01) + lanes::dot(second, second) / 3 + lanes::dot(third, third) / 6;
  const Real idealDet = size * root2;
  parts.squaredDet = idealDet * idealDet;

  // gmsh's inverse gradient error of a straight-sided tetrahedron: sqrt 2 |det| times the mean
  // of 1 / (a b c) over the twelve triples of a pair of opposite edges and one other edge.
  // Opposite pairs in the order 01-23, 02-13, 03-12 (edges 0-5, 1-4, 2-3).
  constexpr int kPairs[3][2] = {{0, 5}, {1, 4}, {2, 3}};
  Real sum = zero;
  for (const auto& pair : kPairs) {
    const Real product = l[pair[0]] * l[pair[1]];
    for (int other = 0; other < 6; ++other) {
      if (other != pair[0] && other != pair[1]) sum += 1 / (product * l[other]);
    }
  }
  const Real ige = parts.flat ? zero : root2 * size * sum / 12;
  parts.ige = parts.shortestEdge > zero ? ige : nan;
  return parts;
}

// The parts of lane `which`.
template <typename Real>
ShapeParts<double> partsOfLane(const ShapeParts<Real>& parts, std::size_t which) {
  using lanes::lane;
  ShapeParts<double> one;
  for (int k = 0; k < 6; ++k) one.lengths[k] = lane(parts.lengths[k], which);
  one.shortestEdge = lane(parts.shortestEdge, which);
  one.longestEdge = lane(parts.longestEdge, which);
  one.edgeRatio = lane(parts.edgeRatio, which);
  one.facesHaveArea = lane(parts.facesHaveArea, which);
  one.largestCosine = lane(parts.largestCosine, which);
  one.smallestCosine = lane(parts.smallestCosine, which);
  one.radiusRatio = lane(parts.radiusRatio, which);
  one.vtkAspectRatio = lane(parts.vtkAspectRatio, which);
  one.scaledJacobian = lane(parts.scaledJacobian, which);
  one.flat = lane(parts.flat, which);
  one.squaredDet = lane(parts.squaredDet, which);
  one.frobenius = lane(parts.frobenius, which);
  one.ige = lane(parts.ige, which);
  return one;
}

}  // namespace meshprobe::shape
