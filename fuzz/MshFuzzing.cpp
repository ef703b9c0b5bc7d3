/*
 * Reads fuzz input as an MSH mesh, checks its ids, then writes and rereads it in four variants
 * before handing a store made from it to the shared exercise. An input that the reader refuses
 * with a documented error ends the run early.
 */
#include "MshFuzzing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "MeshFuzzing.h"
#include "formats/FormatModules.h"
#include "meshprobe/HeldCells.h"
#include "meshprobe/MeshLoader.h"
#include "meshprobe/MeshOperations.h"

namespace {

using meshprobe::Mesh;

// Ids that MSH cannot hold are refused, which ends the round trips.
void roundTrip(const Mesh& mesh) {
  // Tries 4.1 ASCII, 4.1 binary, 2.2 ASCII and 2.2 binary in turn; a refusal at the first skips
  // the other three.
  for (const char* version : {"4.1", "2.2"}) {
    for (const bool binary : {false, true}) {
      meshprobe::WriteOptions options;
      options.mshVersion = version;
      options.binary = binary;
      if (!meshfuzz::requireStreamRoundTrip(
              mesh, "MSH", [&](std::ostream& out) { meshprobe::writeMsh(mesh, out, options); },
              [](const std::string& path) { return meshprobe::readMsh(path); }))
        return;
    }
  }
}

}  // namespace

namespace meshfuzz {

void readMshAndExercise(const std::uint8_t* data, std::size_t size) {
  meshfuzz::withMemoryFile(data, size, [](const std::string& path) {
    Mesh mesh;
    if (!meshfuzz::tolerating("readMsh", [&] { mesh = meshprobe::readMsh(path); })) return;
    meshfuzz::requireConsistent(mesh, "MSH");
    // Must precede the drop below, so that the writers also get the cells the store does not hold.
    roundTrip(mesh);
    // The store holds the tetrahedra and triangles.
    meshprobe::dropCellsNotHeld(mesh, meshprobe::Format::Aneu);
    const auto store = meshprobe::toStore(mesh);
    meshfuzz::exercise(*store, true);
  });
}

}  // namespace meshfuzz
