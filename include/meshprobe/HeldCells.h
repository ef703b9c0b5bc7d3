#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "meshprobe/CellKinds.h"
#include "meshprobe/Mesh.h"
#include "meshprobe/MeshIO.h"

// What each format holds of the cell kinds, and what writing a mesh to it would lose: MSH holds
// every kind, VTU every kind that VTK has, ANEU, NEU and TetGen tetrahedra and triangles only.
namespace meshprobe {

bool formatHolds(Format format, CellKind kind);

struct CellCount {
  CellKind kind;
  std::int64_t count;
};

// The cells of `mesh` of dimension `lowestDimension` or more that `format` cannot hold, by kind
// in the order of CellKind.
std::vector<CellCount> cellsNotHeld(const Mesh& mesh, Format format, int lowestDimension = 0);

// "12,308 prisms and 1 pyramid": counts with their digits grouped, as messages give them.
std::string describeCounts(const std::vector<CellCount>& counts);

// Throws std::invalid_argument, before anything is written, for a mesh with 3-D or 2-D cells
// that `format` cannot hold: "ANEU holds tetrahedra and triangles; this mesh also has 12,308
// prisms". Lines and vertices are left to the caller, which drops them (see dropCellsNotHeld).
void requireVolumeCellsHeld(const Mesh& mesh, Format format);

// Removes from `mesh` every cell that `format` cannot hold and gives what it removed.
std::vector<CellCount> dropCellsNotHeld(Mesh& mesh, Format format);

}  // namespace meshprobe
