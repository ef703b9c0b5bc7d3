#pragma once

#include <array>

#include "analysis/RememberedValues.h"
#include "mesh/ElementGeometry.h"

namespace meshprobe::shape {

// Every measure of one tetrahedron that quality() reports, from its four corners in the
// element's order; NaN where a measure does not apply (see meshprobe/Quality.h).
struct TetrahedronShape {
  double shortestEdge;
  double longestEdge;
  double edgeRatio;
  double minDihedralAngle;
  double maxDihedralAngle;
  double radiusRatio;
  double icn;
  double ige;
  double vtkAspectRatio;
  double scaledJacobian;
  // Of the edges 01 02 03 12 13 23, as tetgen::edgeLengths gives them: TetGen's face angles
  // take them from here.
  std::array<double, 6> edgeLengths;
};

// The shape's arithmetic, of one tetrahedron or of several side by side (ShapeParts.h).
template <typename Real>
struct ShapeParts;

// The remembered arc cosines and cube roots are the caller's, one set per thread.
TetrahedronShape shapeOf(const ShapeParts<double>& parts, ArcCosines& acos, CubeRoots& cbrt);
TetrahedronShape shapeOf(const std::array<geometry::Point, 4>& corners, ArcCosines& acos,
                         CubeRoots& cbrt);
// Two tetrahedra at once, each measured as shapeOf measures it: the same values.
std::array<TetrahedronShape, 2> shapesOf(const std::array<geometry::Point, 4>& first,
                                         const std::array<geometry::Point, 4>& second,
                                         ArcCosines& acos, CubeRoots& cbrt);

// The three angles of the triangle p q r in degrees, at p, q and r; NaN for a side of length 0.
std::array<double, 3> triangleAngles(const geometry::Point& p, const geometry::Point& q,
                                     const geometry::Point& r);

}  // namespace meshprobe::shape
