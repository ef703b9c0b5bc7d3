#include "formats/TableChecks.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "parallel/Parallel.h"

namespace meshprobe {
namespace {

// Coordinates checked at once by a thread: a large mesh's millions take a thread some
// milliseconds, which every writer spends before it writes.
constexpr std::size_t kCoordinatesPerChunk = std::size_t{1} << 18;

// A chunk is checked in one pass without branches, which the compiler vectorizes (a NaN or an
// infinity is no magnitude within the largest double); only a chunk with such a value is walked
// again for the first one to name, and the first chunk's error in table order is the one thrown.
void requireFiniteCoordinates(const Mesh& mesh, const std::string& prefix) {
  const double* const values = mesh.coordinates.data();
  parallel::forEachChunk(
      mesh.coordinates.size(), kCoordinatesPerChunk,
      [&](std::size_t begin, std::size_t end, std::size_t) {
        bool bad = false;
        for (std::size_t i = begin; i < end; ++i)
          bad |= !(std::fabs(values[i]) <= std::numeric_limits<double>::max());
        if (!bad) return;
        for (std::size_t i = begin; i < end; ++i) {
          if (!std::isfinite(values[i]))
            throw std::invalid_argument(prefix + "node " + std::to_string(i / 3) +
                                        " has a coordinate that is not a finite number");
        }
      });
}

}  // namespace

void requireConsistentTables(const Mesh& mesh, const std::string& format) {
  const std::string prefix = "cannot write " + format + ": ";
  if (mesh.nodeCount() == 0)
    throw std::invalid_argument(prefix + "the mesh has no placeholder node");
  if (mesh.coordinates.size() != 3 * mesh.nodeCount()) {
    throw std::invalid_argument(prefix + "the mesh has " + std::to_string(mesh.nodeCount()) +
                                " node rows but " + std::to_string(mesh.coordinates.size()) +
                                " coordinates");
  }
  requireFiniteCoordinates(mesh, prefix);
  if (mesh.materials.size() != mesh.elements.size()) {
    throw std::invalid_argument(prefix + std::to_string(mesh.elements.size()) + " elements but " +
                                std::to_string(mesh.materials.size()) + " material ids");
  }
  if (mesh.borders.size() != mesh.boundary.size()) {
    throw std::invalid_argument(prefix + std::to_string(mesh.boundary.size()) +
                                " boundary elements but " + std::to_string(mesh.borders.size()) +
                                " border ids");
  }
  if (mesh.lineGroups.size() != mesh.lines.size() ||
      mesh.vertexGroups.size() != mesh.vertices.size()) {
    throw std::invalid_argument(prefix + "the lines or vertices do not have one group each");
  }
}

std::size_t requireUniformWidth(const IdTable& table, const std::string& format,
                                const std::string& what) {
  if (table.uniform()) return static_cast<std::size_t>(table.width());
  const std::size_t first = table.empty() ? 0 : table.length(0);
  for (std::size_t record = 1; record < table.size(); ++record) {
    if (table.length(record) != first) {
      throw std::invalid_argument("cannot write " + format + ": the " + what + " at position " +
                                  std::to_string(record) + " has " +
                                  std::to_string(table.length(record)) + " node ids, the first " +
                                  std::to_string(first) + "; the format holds one count per table");
    }
  }
  return first;
}

}  // namespace meshprobe
