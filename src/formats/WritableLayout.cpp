#include "formats/WritableLayout.h"

#include <stdexcept>
#include <string>

#include "formats/TableChecks.h"
#include "meshprobe/CellKinds.h"

namespace meshprobe {
namespace {

[[noreturn]] void refuse(const char* format, const std::string& reason) {
  throw std::invalid_argument("cannot write " + std::string(format) + ": " + reason);
}

void requireNodeIds(const Mesh& mesh, const IdTable& table, const char* format,
                    const char* record) {
  for (std::size_t r = 0; r < table.size(); ++r) {
    for (const std::int32_t id : table[r]) {
      if (!isNodeId(mesh, id))
        refuse(format, std::string(record) + " " + std::to_string(r) + " names node " +
                           std::to_string(id) + ", which the mesh does not have");
    }
  }
}

int boundaryWidthOf(const Mesh& mesh, const char* format) {
  const auto width =
      static_cast<int>(requireUniformWidth(mesh.boundary, format, "boundary element"));
  if (width == 3 || width == 6) return width;
  if (width == 4) {
    for (std::size_t r = 0; r < mesh.boundary.size(); ++r) {
      const Span<std::int32_t> ids = mesh.boundary[r];
      if (ids[3] != ids[0])
        refuse(format, "boundary element " + std::to_string(r) +
                           " has 4 nodes that are not a triangle with its first node repeated");
    }
    return 3;
  }
  refuse(format, "boundary elements of " + std::to_string(width) +
                     " nodes (only triangles of 3 or 6 nodes)");
}

void requireName(const DataArray& array, const char* format) {
  if (array.name.empty() || array.name.find_first_of("\"<&\n\r") != std::string::npos)
    refuse(format, "the data array name \"" + array.name +
                       "\" is empty or holds a double quote, '<', '&' or a line end");
}

void requireCount(std::size_t count, std::size_t expected, const std::string& array,
                  const char* what, const char* format) {
  if (count != expected)
    refuse(format, "data array \"" + array + "\" has " + std::to_string(count) + " values for " +
                       std::to_string(expected) + " " + what);
}

}  // namespace

void requireDataArrays(const Mesh& mesh, const WriteOptions& options, const char* format) {
  for (const DataArray& array : options.pointData) {
    requireName(array, format);
    requireCount(array.values.size(), mesh.nodeCount() - 1, array.name, "nodes", format);
  }
  for (const DataArray& array : options.cellData) {
    requireName(array, format);
    requireCount(array.values.size(), mesh.elements.size(), array.name, "elements", format);
    if (!array.boundaryValues.empty())
      requireCount(array.boundaryValues.size(), mesh.boundary.size(), array.name,
                   "boundary elements", format);
  }
}

CellLayout writableLayout(const Mesh& mesh, const char* format) {
  requireConsistentTables(mesh, format);
  const auto elementWidth = static_cast<int>(requireUniformWidth(mesh.elements, format, "element"));
  if (elementWidth != 4 && elementWidth != 10)
    refuse(format, "elements of " + std::to_string(elementWidth) +
                       " nodes (only tetrahedra of 4 or 10 nodes)");
  const CellLayout layout{elementWidth, boundaryWidthOf(mesh, format)};
  requireNodeIds(mesh, mesh.elements, format, "element");
  requireNodeIds(mesh, mesh.boundary, format, "boundary element");
  return layout;
}

void requireKnownCells(const Mesh& mesh, const char* format) {
  requireConsistentTables(mesh, format);
  static constexpr const char* kRecords[] = {"vertex", "line", "boundary element", "element"};
  for (int dimension = 0; dimension <= 3; ++dimension) {
    try {
      recordKinds(mesh, dimension);
    } catch (const std::invalid_argument& error) {
      refuse(format, error.what());
    }
    requireNodeIds(mesh, mesh.cells(dimension), format, kRecords[dimension]);
  }
}

}  // namespace meshprobe
