#pragma once

// The readers and writers of each format, for the dispatcher of meshprobe::read and write.
#include <iosfwd>
#include <string>

#include "meshprobe/Mesh.h"
#include "meshprobe/MeshIO.h"

namespace meshprobe {

// gmsh MSH 4.1 and 2.2, ASCII or binary (either byte order). Throws FileNotFoundException and
// MeshFormatError.
Mesh readMsh(const std::string& path);
// The version and encoding of `options`. Throws std::invalid_argument, before writing anything,
// for a mesh that MSH cannot hold (ids of 0 or less, records that are neither triangles nor
// tetrahedra, node ids out of range).
void writeMsh(const Mesh& mesh, std::ostream& out, const WriteOptions& options);

// TetGen's .ele, with the .node and the .face (when there is one) beside it.
Mesh readTetGen(const std::string& elePath);
// Writes the .node, .ele and .face beside each other, named after `elePath`.
void writeTetGen(const Mesh& mesh, const std::string& elePath);

// VTK XML UnstructuredGrid.
void writeVtu(const Mesh& mesh, std::ostream& out, const WriteOptions& options);

}  // namespace meshprobe
