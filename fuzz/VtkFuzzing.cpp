#include "VtkFuzzing.h"

#include <sstream>
#include <string>

#include "MeshFuzzing.h"
#include "formats/FormatModules.h"
#include "meshprobe/HeldCells.h"
#include "meshprobe/MeshLoader.h"
#include "meshprobe/MeshOperations.h"

namespace {

using meshprobe::Mesh;
using Encoding = meshprobe::WriteOptions::VtuEncoding;

struct Written {
  meshprobe::Format format;
  Encoding encoding;
  bool binary;
};

constexpr Written kWritten[] = {{meshprobe::Format::Vtu, Encoding::Ascii, false},
                                {meshprobe::Format::Vtu, Encoding::Base64, false},
                                {meshprobe::Format::Vtu, Encoding::Compressed, false},
                                {meshprobe::Format::Vtk, Encoding::Base64, false},
                                {meshprobe::Format::Vtk, Encoding::Base64, true}};

Mesh readAs(meshprobe::Format format, const std::string& path) {
  return format == meshprobe::Format::Vtu ? meshprobe::readVtu(path, {})
                                          : meshprobe::readVtk(path, {});
}

void roundTrip(const Mesh& mesh) {
  for (const Written& written : kWritten) {
    meshprobe::WriteOptions options;
    options.vtuEncoding = written.encoding;
    options.binary = written.binary;
    std::ostringstream out;
    // A mesh that the format cannot hold is refused with std::invalid_argument, which is
    // tolerated.
    if (!meshfuzz::tolerating("write VTK",
                              [&] { meshprobe::write(mesh, out, written.format, options); }))
      return;
    const std::string text = out.str();
    meshfuzz::withMemoryFile(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
        [&](const std::string& path) {
          Mesh again;
          meshfuzz::require(meshfuzz::tolerating("read of written",
                                                 [&] { again = readAs(written.format, path); }),
                            "a VTK reader refused what its writer wrote");
          meshfuzz::require(meshfuzz::sameTables(mesh, again),
                            "a VTK round trip changed the tables");
        });
  }
}

void readAndExercise(meshprobe::Format format, const std::uint8_t* data, std::size_t size) {
  meshfuzz::withMemoryFile(data, size, [format](const std::string& path) {
    Mesh mesh;
    if (!meshfuzz::tolerating("read VTK", [&] { mesh = readAs(format, path); })) return;
    meshfuzz::requireConsistent(mesh, "VTK");
    roundTrip(mesh);
    // The store holds the tetrahedra and triangles.
    meshprobe::dropCellsNotHeld(mesh, meshprobe::Format::Aneu);
    const auto store = meshprobe::toStore(mesh);
    meshfuzz::exercise(*store, true);
  });
}

}  // namespace

namespace meshfuzz {

void readVtuAndExercise(const std::uint8_t* data, std::size_t size) {
  readAndExercise(meshprobe::Format::Vtu, data, size);
}

void readVtkAndExercise(const std::uint8_t* data, std::size_t size) {
  readAndExercise(meshprobe::Format::Vtk, data, size);
}

}  // namespace meshfuzz
