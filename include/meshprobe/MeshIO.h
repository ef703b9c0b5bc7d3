#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "meshprobe/Mesh.h"
#include "meshprobe/ProgressHook.h"

namespace meshprobe {

// Every format that the compact mesh is read from or written to.
enum class Format { Aneu, Neu, Msh, TetGen, Vtu, Vtk, Xdmf };

// "aneu", "neu", "msh", "tetgen", "vtu", "vtk", "xdmf".
const char* formatName(Format format);
// The format of a name as formatName gives it (also "ele" for TetGen); nothing for others.
std::optional<Format> formatFromName(const std::string& name);
// The format of a path by its extension: .aneu, .neu, .msh, .ele/.node/.face, .vtu, .vtk,
// .xdmf.
std::optional<Format> formatFromExtension(const std::string& path);

struct WriteOptions;

struct ReadOptions {
  // VTU and legacy VTK: the cell data arrays that hold the material id of each tetrahedron and
  // the border id of each triangle (meshio writes "gmsh:physical", "medit:ref", ...). Without a
  // name, the arrays "material" and "border" as meshprobe writes them, and ids 0 where a file has
  // neither; a named array that the file lacks is an error.
  std::optional<std::string> materialArray;
  std::optional<std::string> borderArray;
  // ANEU, NEU, MSH (its text) and TetGen: told the bytes read of the file, chunk by chunk.
  ProgressHook progress;
};

// What the files of a format can hold.
struct CellsHeld {
  bool tetrahedra = true;
  bool triangles = true;
  bool linear = true;     // 4-node tetrahedra, 3-node triangles
  bool quadratic = true;  // 10-node tetrahedra, 6-node triangles
  // Why a format holds no quadratic cells, as a refusal names it ("its records hold 4 node ids").
  const char* noQuadratic = nullptr;
  // The cells besides tetrahedra and triangles (hexahedra, prisms, pyramids, quadrangles,
  // lines, vertices; see CellKinds.h): none, every kind, or those that VTK has a cell for.
  enum class OtherKinds { None, All, Vtk };
  OtherKinds otherKinds = OtherKinds::None;
  bool dataArrays = false;  // point and cell data (WriteOptions::pointData, cellData)
};

// The writing options (WriteOptions) that a format's writer takes. A writer ignores the others,
// so a program refuses them rather than let a user believe them applied.
struct OptionsTaken {
  bool mshVersion = false;  // mshVersion
  bool binary = false;      // binary
  bool compress = false;    // vtuEncoding Compressed (VTU), compress (XDMF)
  bool ascii = false;       // vtuEncoding Ascii
  bool boundary = false;    // boundary
};

// A row of the table of formats: everything that read, write, the programs and the Python module
// know of a format. A format is added by its module (src/formats/<format>/) and one row.
struct FormatRow {
  Format format;
  const char* name;                     // as formatName gives it: "tetgen"
  const char* title;                    // as messages name it: "TetGen"
  std::vector<const char*> otherNames;  // further spellings that name it: "ele"
  std::vector<const char*> extensions;  // ".ele", ".node", ".face"
  // The files that a mesh spans when it is more than one, for messages: "three files (.node,
  // .ele, .face)"; nullptr for a format of one file, which can also be a stream.
  const char* files;
  CellsHeld holds;
  // The reader, and the writer to a stream or (for a format of several files) to a path;
  // nullptr where the format is not read or not written that way.
  Mesh (*read)(const std::string& path, const ReadOptions& options);
  void (*writeStream)(const Mesh& mesh, std::ostream& out, const WriteOptions& options);
  void (*writeFiles)(const Mesh& mesh, const std::string& path, const WriteOptions& options);

  OptionsTaken takes;  // the writing options that its writer takes

  bool readable() const { return read != nullptr; }
  bool writable() const { return writeStream != nullptr || writeFiles != nullptr; }
};

// Every format, in the order that lists and messages give them.
const std::vector<FormatRow>& formats();
const FormatRow& formatRow(Format format);

// A format of several files writes them beside each other, each renamed into place as one set:
// throws std::invalid_argument when `path` is standard output ("-"), or it or a file of its set
// is a device or a FIFO, which cannot take them. Nothing for a format of one file.
void requireSetTarget(Format format, const std::string& path);

// Lists for messages and option checks, from the table: the names of the formats that `which`
// selects ("aneu, neu, msh"), then, with `otherNames`, their other spellings; the extensions of
// those formats (".aneu, .neu"); and the names as a sentence names them ("aneu, neu, tetgen (or
// ele) and vtu").
enum class FormatUse { Any, Read, Write };
std::vector<std::string> formatNames(FormatUse which, bool otherNames);
std::string formatNameList(FormatUse which);
std::string formatExtensionList(FormatUse which);
std::string formatNameSentence(FormatUse which);

// Throws std::invalid_argument, naming the format, when `format` cannot hold the quadratic
// elements that refine makes: checked before a mesh is loaded and refined for nothing.
void requireQuadraticHeld(Format format);

// An integer array written beside the tables, by the formats that hold data: VTU as point or
// cell data, MSH as a $NodeData or $ElementData view of that name. Other formats refuse it.
struct DataArray {
  // The VTU type of the array; MSH holds every value as a double, exact to 2^53.
  enum class Type { Int32, Int64, UInt8 };
  std::string name;
  Type type = Type::Int32;
  // Point data: one value per node id 1..N, at id - 1. Cell data: one value per element.
  std::vector<std::int64_t> values;
  // Cell data: one value per boundary element, or none.
  std::vector<std::int64_t> boundaryValues;
  // Cell data: the value of the cells that have none here: boundary elements without
  // boundaryValues, lines and vertices.
  std::int64_t fill = 0;

  // Cell data: the value of the record at `record` of the table of `dimension` (3 the elements,
  // 2 the boundary elements, 1 the lines, 0 the vertices).
  std::int64_t cellValue(int dimension, std::size_t record) const {
    if (dimension == 3) return values[record];
    if (dimension == 2 && !boundaryValues.empty()) return boundaryValues[record];
    return fill;
  }
};

struct WriteOptions {
  // MSH: "4.1" or "2.2", ASCII or binary.
  std::string mshVersion = "4.1";
  bool binary = false;
  // VTU: the data arrays' encoding, and whether the boundary elements are written as cells.
  enum class VtuEncoding { Base64, Compressed, Ascii };
  VtuEncoding vtuEncoding = VtuEncoding::Base64;
  bool boundary = true;
  // XDMF: chunked, deflate-compressed HDF5 datasets instead of contiguous ones.
  bool compress = false;
  std::vector<DataArray> pointData;
  std::vector<DataArray> cellData;
  // Every writer: told how far the write has come, in the items (rows, values) of its sections,
  // chunk by chunk; a set of files (TetGen, XDMF, a split partition) counts all of them.
  ProgressHook progress;
  // Every writer to a regular file: the new file is synced to the disk before it is renamed
  // over the target, so that a power cut leaves the old file or the new one, whole. Without,
  // the file is still renamed into place only once complete, but left to the kernel to write
  // out when it chooses, as gmsh and meshio leave theirs: faster, yet a power cut soon after
  // may leave the target empty or cut short.
  bool sync = true;
};

// Reads `path` in `format`, or in the format of its extension, quietly. Throws
// FileNotFoundException (cannot be opened), MeshFormatError (malformed content),
// std::invalid_argument (no format known for the path, or a format that cannot be read).
Mesh read(const std::string& path, std::optional<Format> format = std::nullopt,
          const ReadOptions& options = {});

// Writes `mesh` to `path` in `format`, or in the format of its extension; "-" is standard output.
// A regular file (or one that does not exist yet) is replaced atomically: written beside the
// target, then renamed over it, so that a failed run leaves the target as it was. A device or a
// FIFO is written in place. Throws MeshWriteError when the output cannot be written, and
// std::invalid_argument when the format cannot hold the mesh (quadratic elements in NEU, ids
// that MSH cannot hold), before anything is written.
void write(const Mesh& mesh, const std::string& path, std::optional<Format> format = std::nullopt,
           const WriteOptions& options = {});
// Writes to a stream, for a caller that handles the file itself.
// Throws MeshWriteError ("PATH: cannot write: Permission denied") for a target that exists as a
// regular file and is write-protected: the caller may not write it, or it has no write bit at
// all (mode 0444, which cp and gmsh refuse even where the caller could). An atomic replacement
// renames over the target and needs only the directory, so write() asks this first, and the
// programs ask it before they read their input.
void requireReplaceable(const std::string& path);
void write(const Mesh& mesh, std::ostream& out, Format format, const WriteOptions& options = {});

}  // namespace meshprobe
