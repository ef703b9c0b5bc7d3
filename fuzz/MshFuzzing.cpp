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

void requireNodeIds(const Mesh& mesh, const meshprobe::IdTable& table, const char* what) {
  for (const std::int32_t id : table.ids()) {
    meshfuzz::require(id >= 1 && static_cast<std::size_t>(id) < mesh.nodeCount(),
                      std::string("the MSH reader kept a ") + what + " id that names no node");
  }
}

bool sameTables(const Mesh& a, const Mesh& b) {
  // Coordinates compared as bytes: NaN is no number of a file, but -0 and 0 must stay apart.
  return a.coordinates.size() == b.coordinates.size() &&
         std::equal(a.coordinates.begin(), a.coordinates.end(), b.coordinates.begin(),
                    [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }) &&
         a.elements.ids() == b.elements.ids() && a.materials == b.materials &&
         a.boundary.ids() == b.boundary.ids() && a.borders == b.borders &&
         offsetsOf(a.elements) == offsetsOf(b.elements) &&
         offsetsOf(a.boundary) == offsetsOf(b.boundary) && a.lines.ids() == b.lines.ids() &&
         a.lineGroups == b.lineGroups && a.vertices.ids() == b.vertices.ids() &&
         a.vertexGroups == b.vertexGroups && a.summits == b.summits;
}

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
            meshfuzz::require(sameTables(mesh, again), "an MSH round trip changed the tables");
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
    requireNodeIds(mesh, mesh.elements, "element");
    requireNodeIds(mesh, mesh.boundary, "boundary");
    requireNodeIds(mesh, mesh.lines, "line");
    requireNodeIds(mesh, mesh.vertices, "vertex");
    meshfuzz::require(mesh.materials.size() == mesh.elements.size() &&
                          mesh.borders.size() == mesh.boundary.size() &&
                          mesh.lineGroups.size() == mesh.lines.size() &&
                          mesh.vertexGroups.size() == mesh.vertices.size() &&
                          mesh.coordinates.size() == 3 * mesh.nodeCount(),
                      "the MSH reader's tables disagree in size");
    roundTrip(mesh);
    // The store holds the tetrahedra and triangles.
    meshprobe::dropCellsNotHeld(mesh, meshprobe::Format::Aneu);
    const auto store = meshprobe::toStore(mesh);
    meshfuzz::exercise(*store, true);
  });
}

}  // namespace meshfuzz
