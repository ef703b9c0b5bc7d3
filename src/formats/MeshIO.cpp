#include "meshprobe/MeshIO.h"

#include <ostream>
#include <stdexcept>

#include "formats/FormatModules.h"
#include "io/OutputFile.h"

namespace meshprobe {

namespace {

struct FormatSpelling {
  const char* text;
  Format format;
};

// Names as formatName gives them, then the other spellings that name a format.
constexpr FormatSpelling kNames[] = {{"aneu", Format::Aneu}, {"neu", Format::Neu},
                                     {"msh", Format::Msh},   {"tetgen", Format::TetGen},
                                     {"vtu", Format::Vtu},   {"ele", Format::TetGen}};

constexpr FormatSpelling kExtensions[] = {{".aneu", Format::Aneu},   {".neu", Format::Neu},
                                          {".msh", Format::Msh},     {".ele", Format::TetGen},
                                          {".node", Format::TetGen}, {".face", Format::TetGen},
                                          {".vtu", Format::Vtu}};

// Data arrays are refused by a format that would drop them.
void requireDataHolder(Format format, const WriteOptions& options) {
  const bool holdsData = format == Format::Msh || format == Format::Vtu;
  if (!holdsData && !(options.pointData.empty() && options.cellData.empty()))
    throw std::invalid_argument(std::string("cannot write ") + formatName(format) +
                                ": it holds no data arrays (VTU and MSH do)");
}

}  // namespace

const char* formatName(Format format) {
  switch (format) {
    case Format::Aneu:
      return "aneu";
    case Format::Neu:
      return "neu";
    case Format::Msh:
      return "msh";
    case Format::TetGen:
      return "tetgen";
    case Format::Vtu:
      return "vtu";
  }
  return "unknown";
}

std::optional<Format> formatFromName(const std::string& name) {
  for (const FormatSpelling& spelling : kNames) {
    if (name == spelling.text) return spelling.format;
  }
  return std::nullopt;
}

std::optional<Format> formatFromExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  const std::string extension = path.substr(dot);
  for (const FormatSpelling& spelling : kExtensions) {
    if (extension == spelling.text) return spelling.format;
  }
  return std::nullopt;
}

void write(const Mesh& mesh, std::ostream& out, Format format, const WriteOptions& options) {
  requireDataHolder(format, options);
  switch (format) {
    case Format::Aneu:
      return writeAneu(mesh, out);
    case Format::Neu:
      return writeNeu(mesh, out);
    case Format::Msh:
      return writeMsh(mesh, out, options);
    case Format::TetGen:
      throw std::invalid_argument(
          "TetGen meshes are three files (.node, .ele, .face): write them "
          "to a path, not to a stream");
    case Format::Vtu:
      return writeVtu(mesh, out, options);
  }
  throw std::invalid_argument(std::string(formatName(format)) +
                              " is written as several files: give a path, not a stream");
}

void write(const Mesh& mesh, const std::string& path, std::optional<Format> format,
           const WriteOptions& options) {
  if (!format) format = formatFromExtension(path);
  if (!format) {
    throw std::invalid_argument(path +
                                ": no format known for this path (its extension is none of "
                                ".aneu, .neu, .msh, .ele, .node, .face, .vtu)");
  }
  // The .node, .ele and .face beside each other, each replaced whole.
  if (*format == Format::TetGen) {
    if (path == "-") {
      throw std::invalid_argument(
          "-: TetGen is three files (.node, .ele, .face) and cannot go to standard output");
    }
    requireDataHolder(*format, options);
    return writeTetGen(mesh, path);
  }
  writeOutputFile(path, [&](std::ostream& out) { write(mesh, out, *format, options); });
}

}  // namespace meshprobe
