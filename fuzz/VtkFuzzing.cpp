/*
 * Reads fuzz input as VTU or legacy VTK, both through one path that differs only in the reader
 * chosen. A mesh that reads has its ids checked, is written and reread for the rows of kWritten,
 * and then, cut down to what the store holds, goes through the shared exercise.
 */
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

// Covers both formats whichever one the input came in, so a mesh read from .vtk is also written as
// VTU. The two Vtk rows differ only in `binary`.
constexpr Written kWritten[] = {{meshprobe::Format::Vtu, Encoding::Ascii, false},
                                {meshprobe::Format::Vtu, Encoding::Base64, false},
                                {meshprobe::Format::Vtu, Encoding::Compressed, false},
                                {meshprobe::Format::Vtk, Encoding::Base64, false},
                                {meshprobe::Format::Vtk, Encoding::Base64, true}};

// Any format but Vtu goes to the legacy reader, so a row of a third format in kWritten would need
// its own branch here.
Mesh readAs(meshprobe::Format format, const std::string& path) {
  return format == meshprobe::Format::Vtu ? meshprobe::readVtu(path, {})
                                          : meshprobe::readVtk(path, {});
}

// A mesh that the format cannot hold is refused, which ends the round trips.
void roundTrip(const Mesh& mesh) {
  for (const Written& written : kWritten) {
    meshprobe::WriteOptions options;
    options.vtuEncoding = written.encoding;
    options.binary = written.binary;
    if (!meshfuzz::requireStreamRoundTrip(
            mesh, "VTK",
            [&](std::ostream& out) { meshprobe::write(mesh, out, written.format, options); },
            [&](const std::string& path) { return readAs(written.format, path); }))
      return;
  }
}

void readAndExercise(meshprobe::Format format, const std::uint8_t* data, std::size_t size) {
  meshfuzz::withMemoryFile(data, size, [format](const std::string& path) {
    Mesh mesh;
    if (!meshfuzz::tolerating("read VTK", [&] { mesh = readAs(format, path); })) return;
    meshfuzz::requireConsistent(mesh, "VTK");
    // Needs the full mesh, so it stays ahead of the drop.
    roundTrip(mesh);
    // The store holds the tetrahedra and triangles.
    meshprobe::dropCellsNotHeld(mesh, meshprobe::Format::Aneu);
    const auto store = meshprobe::toStore(mesh);
    // The load counts as complete because a failed read has already returned above.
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
