/*
 * Chooses a reader with a switch over the format, which is the caller's or, when none is given,
 * the one that the path's extension names.
 */
#include <stdexcept>

#include "formats/FormatModules.h"
#include "meshprobe/MeshIO.h"

namespace meshprobe {

// A format given by the caller wins over the extension, so a file with an unusual name can still
// be read.
Mesh read(const std::string& path, std::optional<Format> format, const ReadOptions& options) {
  if (!format) format = formatFromExtension(path);
  if (!format) {
    throw std::invalid_argument(path +
                                ": no format known for this path (its extension is none of "
                                ".aneu, .neu, .msh, .ele, .node, .face, .vtu, .vtk)");
  }
  switch (*format) {
    case Format::Aneu:
      return readAneu(path);
    case Format::Neu:
      return readNeu(path);
    case Format::Msh:
      return readMsh(path);
    case Format::TetGen:
      return readTetGen(path);
    case Format::Vtu:
      return readVtu(path, options);
    case Format::Vtk:
      return readVtk(path, options);
  }
  // Reached by a format without a case above; formatName does not throw, so the message is always
  // complete.
  throw std::invalid_argument(path + ": no reader for the format " + formatName(*format));
}

}  // namespace meshprobe
