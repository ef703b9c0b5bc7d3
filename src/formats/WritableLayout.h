#pragma once

#include "meshprobe/Mesh.h"
#include "meshprobe/MeshIO.h"

namespace meshprobe {

// The shape of a mesh that a writer of triangles and tetrahedra can put into a file.
struct CellLayout {
  int elementWidth;   // 4 or 10
  int boundaryWidth;  // 3 or 6: the ids of a boundary record that make its triangle
};

// Checks, before a writer writes anything, that `mesh` is one that `format` can hold: uniform
// tables of tetrahedra (4 or 10 nodes) and triangles (3 or 6 nodes, or NEU's 4, whose fourth id
// repeats the first), one material per element and one border per boundary element, node ids
// that name nodes. Throws std::invalid_argument naming the first record that is not.
CellLayout writableLayout(const Mesh& mesh, const char* format);

// Checks, before a writer of cells of every kind writes anything, that `mesh` is one that
// `format` can hold: consistent tables, every record of a kind that CellKinds.h knows, node ids
// that name nodes. Throws std::invalid_argument naming the first record that is not.
void requireKnownCells(const Mesh& mesh, const char* format);

// Checks that every data array of `options` has one value per node, element or boundary element
// of `mesh` (see DataArray), and a name that the format can hold (no double quote, '<', '&' or
// line end).
void requireDataArrays(const Mesh& mesh, const WriteOptions& options, const char* format);

}  // namespace meshprobe
