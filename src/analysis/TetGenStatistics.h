#pragma once

#include <array>

#include "analysis/RememberedValues.h"
#include "mesh/ElementGeometry.h"

// The per-tetrahedron figures of TetGen's quality report (`tetgen -rV`), with TetGen's own
// order of operations, so that values on a bin's edge (the right angles and the 60 degree
// angles of a structured mesh) fall into the bin where TetGen counts them.
namespace meshprobe::tetgen {

using Corners = std::array<geometry::Point, 4>;

// Whether TetGen, reading the tetrahedron, swaps its first two corners (it does for those whose
// volume it finds negative), and the corners in its order.
bool swapsFirstTwo(const Corners& corners);
Corners tetgenOrder(Corners corners);

// The dihedral angles as cosines, clamped to [-1, 1] as TetGen clamps them: turning a cosine
// into degrees (dihedralDegrees) is the costly part, and a caller that only counts angles into
// bins needs the degrees only of a cosine close to a bin's edge.
struct Tetrahedron {
  bool counted = false;  // TetGen leaves out one that it cannot factorise
  double aspectRatio = 0;
  std::array<double, 6> dihedralCosines{};
};

double dihedralDegrees(double cosine, ArcCosines& acos);

// The figures' arithmetic, of one tetrahedron or of several side by side (TetGenFigures.h).
template <typename Real>
struct Figures;
// The figures of one tetrahedron as a Tetrahedron.
Tetrahedron counted(const Figures<double>& figures);

// Of the corners in TetGen's order.
Tetrahedron measure(const Corners& corners);
// Two at once, each measured as measure() measures it: the same figures.
std::array<Tetrahedron, 2> measure(const Corners& first, const Corners& second);

// The lengths of the edges 01 02 03 12 13 23 of the corners, each the square root of its
// vector's squared length: the same for either direction of the edge.
using EdgeLengths = std::array<double, 6>;
EdgeLengths edgeLengths(const Corners& corners);
// The cosines of the three angles of face `version` (0 to 3, the face opposite that corner) of
// the corners in TetGen's order, at its first, second and third corner, as TetGen computes
// them, from the edge lengths of the tetrahedron as it stands, whose first two corners TetGen's
// order swaps or not (`swapped`).
std::array<double, 3> faceCosines(const Corners& corners, int version, const EdgeLengths& lengths,
                                  bool swapped);
// Of two faces `first` and `second` at once, each as faceCosines of it alone gives them.
std::array<std::array<double, 3>, 2> faceCosines(const Corners& corners, int first, int second,
                                                 const EdgeLengths& lengths, bool swapped);

// The three angles (degrees) of a face from its cosines, as TetGen measures them: the first two
// by their cosines, the third as what is left of 180 degrees. Only the `wanted` ones are
// measured (the arc cosines are the costly part); the others are NaN.
std::array<double, 3> faceAngles(const std::array<double, 3>& cosines, const bool (&wanted)[3],
                                 ArcCosines& acos);

}  // namespace meshprobe::tetgen
