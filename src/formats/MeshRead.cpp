#include <stdexcept>

#include "formats/FormatModules.h"
#include "meshprobe/MeshIO.h"

namespace meshprobe {

Mesh read(const std::string& path, std::optional<Format> format) {
  if (!format) format = formatFromExtension(path);
  if (!format) {
    throw std::invalid_argument(path +
                                ": no format known for this path (its extension is none of "
                                ".aneu, .neu, .msh, .ele, .node, .face, .xdmf)");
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
    case Format::Xdmf:
      return readXdmf(path);
    case Format::Vtu:
      break;
  }
  throw std::invalid_argument(path + ": " + formatName(*format) +
                              " files are written for viewers, not read");
}

}  // namespace meshprobe
