#pragma once

#include "meshprobe/Mesh.h"

namespace meshprobe {

// Refine of a mesh read by node count whose elements or boundary elements are not all
// tetrahedra and triangles: every record of the element and boundary tables (and, with `lines`,
// of the line table) becomes its quadratic form (CellKindInfo::refined): its corners, then the
// midpoints of its edges, the centres of its quadrangular faces and its body centre, in our
// order. A distinct edge of all tables together gets one node, a distinct quadrangle one (so a
// boundary quadrangle gets its cell's), a body one, numbered from the mesh's node rows on in the
// order in which one thread walking the tables (elements, boundary elements, lines) record by
// record meets them first. Built in parallel, with the same ids at every thread count. The
// records' kinds are checked before anything changes: std::invalid_argument for a record of no
// kind.
void refineCells(Mesh& mesh, bool lines);

}  // namespace meshprobe
