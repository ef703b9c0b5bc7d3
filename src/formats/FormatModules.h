#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "meshprobe/Mesh.h"
#include "meshprobe/MeshIO.h"

// The readers and writers of the compact mesh, one module per format (src/formats/<format>/);
// meshprobe::read and meshprobe::write choose among them. A reader throws FileNotFoundException
// when the file cannot be opened and MeshFormatError (or std::length_error for a negative
// count) for malformed content, with the same messages as the store's reader of the format. A
// writer checks that the format can hold the mesh before it writes anything, and throws
// std::invalid_argument if not.
namespace meshprobe {

// ANEU: the header's second value of the element and boundary sections is the width of their
// tables, kept also for a section without records (0 for a negative value, whose records hold
// no node ids).
Mesh readAneu(const std::string& path);
// Records of one width per table; the headers give the widths of empty tables too.
void writeAneu(const Mesh& mesh, std::ostream& out);

// NEU: four node ids per element and per boundary record.
Mesh readNeu(const std::string& path);
// A boundary triangle is written with its first id again as the fourth.
void writeNeu(const Mesh& mesh, std::ostream& out);

// gmsh MSH 4.1 and 2.2, ASCII or binary (either byte order).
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
// The .pvtu of VTU pieces written with `pieceOptions` (their data arrays), named by their paths
// relative to the .pvtu; `ghostLevel` is 1 when the pieces hold a layer of ghost cells.
void writePvtu(std::ostream& out, const std::vector<std::string>& pieces,
               const WriteOptions& pieceOptions, int ghostLevel);

// XDMF with its HDF5 file beside it (the .xdmf path with the extension .h5), as dolfinx reads a
// mesh with its cell and facet tags. Both files are replaced together; a target that is no
// regular file is refused.
Mesh readXdmf(const std::string& path);
void writeXdmf(const Mesh& mesh, const std::string& path, const WriteOptions& options);

}  // namespace meshprobe
