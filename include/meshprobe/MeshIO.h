#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "meshprobe/Mesh.h"

namespace meshprobe {

// Every format that the compact mesh is read from or written to.
enum class Format { Aneu, Neu, Msh, TetGen, Vtu, Vtk };

// "aneu", "neu", "msh", "tetgen", "vtu", "vtk".
const char* formatName(Format format);
// The format of a name as formatName gives it (also "ele" for TetGen); nothing for others.
std::optional<Format> formatFromName(const std::string& name);
// The format of a path by its extension: .aneu, .neu, .msh, .ele/.node/.face, .vtu, .vtk.
std::optional<Format> formatFromExtension(const std::string& path);

struct WriteOptions {
  // MSH: "4.1" or "2.2", ASCII or binary.
  std::string mshVersion = "4.1";
  bool binary = false;
  // VTU: the data arrays' encoding, and whether the boundary elements are written as cells.
  enum class VtuEncoding { Base64, Compressed, Ascii };
  VtuEncoding vtuEncoding = VtuEncoding::Base64;
  bool boundary = true;
};

struct ReadOptions {
  // VTU and legacy VTK: the cell data arrays that hold the material id of each tetrahedron and
  // the border id of each triangle (meshio writes "gmsh:physical", "medit:ref", ...). Without a
  // name, the arrays "material" and "border" as meshprobe writes them, and ids 0 where a file has
  // neither; a named array that the file lacks is an error.
  std::optional<std::string> materialArray;
  std::optional<std::string> borderArray;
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
void write(const Mesh& mesh, std::ostream& out, Format format, const WriteOptions& options = {});

}  // namespace meshprobe
