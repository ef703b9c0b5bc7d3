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

void roundTrip(const Mesh& mesh) {
  for (const char* version : {"4.1", "2.2"}) {
    for (const bool binary : {false, true}) {
      meshprobe::WriteOptions options;
      options.mshVersion = version;
      options.binary = binary;
      std::ostringstream out;
      // Ids that MSH cannot hold are refused with std::invalid_argument, which is tolerated.
      if (!meshfuzz::tolerating("writeMsh", [&] { meshprobe::writeMsh(mesh, out, options); }))
        return;
      const std::string text = out.str();
      meshfuzz::withMemoryFile(
          reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
          [&](const std::string& path) {
            Mesh again;
            meshfuzz::require(meshfuzz::tolerating("readMsh of written",
                                                   [&] { again = meshprobe::readMsh(path); }),
                              "the MSH reader refused what the MSH writer wrote");
            meshfuzz::require(meshfuzz::sameTables(mesh, again),
                              "an MSH round trip changed the tables");
          });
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
    roundTrip(mesh);
    // The store holds the tetrahedra and triangles.
    meshprobe::dropCellsNotHeld(mesh, meshprobe::Format::Aneu);
    const auto store = meshprobe::toStore(mesh);
    meshfuzz::exercise(*store, true);
  });
}

}  // namespace meshfuzz
