/*
 * Checks a mesh against a format of tetrahedra and triangles in one thread, and returns the widths
 * of its records. The checks run from widths through table sizes and coordinates to node ids, and
 * the first that fails throws std::invalid_argument, so a mesh with several faults is reported for
 * one.
 */
#include "formats/WriteChecks.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace meshprobe {
namespace {

[[noreturn]] void refuse(const char* format, const std::string& reason) {
  throw std::invalid_argument(std::string(format) + " cannot hold this mesh: " + reason);
}

// nodeRows counts the placeholder row 0, so with 5 rows the ids 1 to 4 are accepted. Testing id <
// 1 first keeps negative ids away from the unsigned cast.
void requireNodeIds(const IdTable& table, std::size_t nodeRows, const char* format,
                    const char* record) {
  for (std::size_t r = 0; r < table.size(); ++r) {
    for (const std::int32_t id : table[r]) {
      if (id < 1 || static_cast<std::size_t>(id) >= nodeRows)
        refuse(format, std::string(record) + " " + std::to_string(r) + " names node " +
                           std::to_string(id) + ", which the mesh does not have");
    }
  }
}

int boundaryWidthOf(const Mesh& mesh, const char* format) {
  const std::int32_t width = mesh.boundary.width();
  if (width == 3 || width == 6) return width;
  if (width == 4) {
    for (std::size_t r = 0; r < mesh.boundary.size(); ++r) {
      const Span<std::int32_t> ids = mesh.boundary[r];
      if (ids[3] != ids[0])
        refuse(format, "boundary element " + std::to_string(r) +
                           " has 4 nodes that are not a triangle with its first node repeated");
    }
    // The repeated fourth id adds no corner, so a record such as 7 8 9 7 counts as a triangle of
    // 3.
    return 3;
  }
  refuse(format, "boundary elements of " + std::to_string(width) +
                     " nodes (only triangles of 3 or 6 nodes)");
}

}  // namespace

CellLayout writableLayout(const Mesh& mesh, const char* format) {
  const std::int32_t elementWidth = mesh.elements.width();
  if (elementWidth != 4 && elementWidth != 10)
    refuse(format, "elements of " + std::to_string(elementWidth) +
                       " nodes (only tetrahedra of 4 or 10 nodes)");
  if (mesh.materials.size() != mesh.elements.size())
    refuse(format, "the material table does not have one id per element");
  if (mesh.borders.size() != mesh.boundary.size())
    refuse(format, "the border table does not have one id per boundary element");
  if (mesh.coordinates.size() != 3 * mesh.nodeCount())
    refuse(format, "the coordinate table does not have three values per node");
  // Starts behind the placeholder's three values, which may be anything. The size check above
  // makes i / 3 a node row: value 7 is the y coordinate of node 2.
  for (std::size_t i = 3; i < mesh.coordinates.size(); ++i) {
    if (!std::isfinite(mesh.coordinates[i]))
      refuse(format,
             "node " + std::to_string(i / 3) + " has a coordinate that is not a finite number");
  }
  const CellLayout layout{elementWidth, boundaryWidthOf(mesh, format)};
  requireNodeIds(mesh.elements, mesh.nodeCount(), format, "element");
  requireNodeIds(mesh.boundary, mesh.nodeCount(), format, "boundary element");
  return layout;
}

}  // namespace meshprobe
