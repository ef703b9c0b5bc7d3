#include <stdexcept>

#include "formats/FormatModules.h"
#include "meshprobe/MeshIO.h"

namespace meshprobe {

Mesh read(const std::string& path, std::optional<Format> format) {
  if (!format) format = formatFromExtension(path);
  if (!format) {
    throw std::invalid_argument(path +
                                ": no format known for this path (its extension is none of "
                                ".aneu, .neu, .msh, .ele, .node, .face)");
  }
  switch (*format) {
    case Format::Aneu:
      return readAneu(path);
    case Format::Neu:
      return readNeu(path);
    case Format::Msh:
      break;
    case Format::TetGen:
      break;
    case Format::Vtu:
      break;
  }
  throw std::invalid_argument(std::string("reading ") + formatName(*format) +
                              " files is not supported yet");
}

}  // namespace meshprobe
