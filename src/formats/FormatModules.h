#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "meshprobe/Mesh.h"
#include "meshprobe/MeshIO.h"

// The readers and writers of the compact mesh, one module per format (src/formats/<format>/);
// a text reader's ReadOptions::progress is told the bytes it has read, and every writer's
// WriteOptions::progress the items of its sections (rows, values) as they are written;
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
Mesh readAneu(const std::string& path, const ReadOptions& options);
// Records of one width per table; the headers give the widths of empty tables too.
void writeAneu(const Mesh& mesh, std::ostream& out, const ProgressHook& progress = {});

// NEU: four node ids per element and per boundary record.
Mesh readNeu(const std::string& path);
Mesh readNeu(const std::string& path, const ReadOptions& options);
// A boundary triangle is written with its first id again as the fourth.
void writeNeu(const Mesh& mesh, std::ostream& out, const ProgressHook& progress = {});

// gmsh MSH 4.1 and 2.2, ASCII or binary (either byte order).
Mesh readMsh(const std::string& path);
Mesh readMsh(const std::string& path, const ReadOptions& options);
// The bytes of an MSH stream that have arrived so far, followed by a '\0': reads their sections
// as far as they go and throws MeshFormatError for an error that no bytes behind them can undo.
void readArrivedMsh(const std::string& fileName, std::string_view arrived);
// The version and encoding of `options`. Throws std::invalid_argument, before writing anything,
// for a mesh that MSH cannot hold (ids of 0 or less, records that are neither triangles nor
// tetrahedra, node ids out of range).
void writeMsh(const Mesh& mesh, std::ostream& out, const WriteOptions& options);

// TetGen's .ele, with the .node and the .face (when there is one) beside it.
Mesh readTetGen(const std::string& elePath);
Mesh readTetGen(const std::string& elePath, const ReadOptions& options);
// Writes the .node, .ele and .face beside each other, named after `elePath`.
void writeTetGen(const Mesh& mesh, const std::string& elePath, const ProgressHook& progress = {},
                 bool synced = true);

// VTK XML UnstructuredGrid: ASCII, base64 or appended (raw or base64) arrays, zlib-compressed or
// not, headers of 32 or 64 bits, either byte order; every piece of the file.
Mesh readVtu(const std::string& path, const ReadOptions& options);
// VTK XML UnstructuredGrid.
void writeVtu(const Mesh& mesh, std::ostream& out, const WriteOptions& options);
// The .pvtu of VTU pieces written with `pieceOptions` (their data arrays), named by their paths
// relative to the .pvtu; `ghostLevel` is 1 when the pieces hold a layer of ghost cells.
void writePvtu(std::ostream& out, const std::vector<std::string>& pieces,
               const WriteOptions& pieceOptions, int ghostLevel);

// Legacy VTK, DATASET UNSTRUCTURED_GRID: ASCII or BINARY, versions 1.0 to 5.1 (the offsets and
// connectivity of 5.x too).
Mesh readVtk(const std::string& path, const ReadOptions& options);
// Version 4.2, which every VTK reader takes: ASCII, or big-endian binary under `options.binary`;
// the cells and data of the VTU writer. Throws std::invalid_argument for a mesh it cannot hold.
void writeVtk(const Mesh& mesh, std::ostream& out, const WriteOptions& options);

// XDMF with its HDF5 file beside it (the .xdmf path with the extension .h5), as dolfinx reads a
// mesh with its cell and facet tags. Both files are replaced together; a target that is no
// regular file is refused.
Mesh readXdmf(const std::string& path);
void writeXdmf(const Mesh& mesh, const std::string& path, const WriteOptions& options);

}  // namespace meshprobe
