/*
 * Decides whether a mesh and its data arrays fit a format, and throws std::invalid_argument with
 * the reason where they do not. Both mesh checks start with requireConsistentTables and end with
 * the node ids; between them, one demands uniform tetrahedra and triangles and returns their
 * widths, the other asks recordKinds about each dimension. Node ids are scanned in parallel
 * chunks, and a slower walk runs just to word the error. Data arrays are checked separately,
 * against the row counts of the mesh.
 */
#include "formats/WritableLayout.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "formats/TableChecks.h"
#include "meshprobe/CellKinds.h"
#include "parallel/Parallel.h"

namespace meshprobe {
namespace {

[[noreturn]] void refuse(const char* format, const std::string& reason) {
  throw std::invalid_argument("cannot write " + std::string(format) + ": " + reason);
}

// Records checked at once by a thread: a large mesh's tables are most of what a writer checks
// before it writes, and the first bad record in table order is the one refused at every count.
constexpr std::size_t kRecordsPerChunk = std::size_t{1} << 16;

// Returns normally if isNodeId accepts every id in the range, so isNodeId and the fast test in
// requireNodeIds must agree: an id that only the fast test rejects would pass without an error.
void refuseNodeIds(const Mesh& mesh, const IdTable& table, std::size_t begin, std::size_t end,
                   const char* format, const char* record) {
  for (std::size_t r = begin; r < end; ++r) {
    for (const std::int32_t id : table[r]) {
      if (!isNodeId(mesh, id))
        refuse(format, std::string(record) + " " + std::to_string(r) + " names node " +
                           std::to_string(id) + ", which the mesh does not have");
    }
  }
}

// A chunk's ids are checked in one pass without branches, which the compiler vectorizes; only a
// chunk with a bad id is walked again, record by record, for the one to name.
void requireNodeIds(const Mesh& mesh, const IdTable& table, const char* format,
                    const char* record) {
  // Ids 1 .. nodeCount() - 1 are nodes: id - 1, taken unsigned, is below the count of nodes.
  const auto nodes = static_cast<std::uint32_t>(std::min<std::size_t>(
      std::max<std::size_t>(mesh.nodeCount(), 1) - 1, std::numeric_limits<std::uint32_t>::max()));
  const std::int32_t* const ids = table.ids().data();
  parallel::forEachChunk(
      table.size(), kRecordsPerChunk, [&](std::size_t begin, std::size_t end, std::size_t) {
        // Chunks are ranges of records, but the scan runs over the flat ids. A chunk's ids end
        // where the next chunk's first record begins; the last chunk has no such record and ends
        // with the table.
        const std::size_t last = end < table.size() ? table.begin(end) : table.ids().size();
        bool bad = false;
        // With 5 node rows, nodes is 4: ids 1 to 4 become 0 to 3 and pass, 5 becomes 4 and is bad,
        // and 0 or a negative id wraps to a huge value and is bad too.
        for (std::size_t k = table.begin(begin); k < last; ++k)
          bad |= static_cast<std::uint32_t>(ids[k]) - 1U >= nodes;
        if (bad) refuseNodeIds(mesh, table, begin, end, format, record);
      });
}

// Gives the ids per record that form the triangle, which can be fewer than the table stores:
// records such as 7 8 9 7 are 4 wide and give 3. A caller must therefore step through the table by
// its own width, not by this result.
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

// The refused characters are those that would end a quoted attribute value, open a tag or a
// reference, or break the line.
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

// Expects a mesh with its placeholder row, which gets no value: a mesh of 5 node rows needs 4
// values in each point array.
void requireDataArrays(const Mesh& mesh, const WriteOptions& options, const char* format) {
  for (const DataArray& array : options.pointData) {
    requireName(array, format);
    requireCount(array.values.size(), mesh.nodeCount() - 1, array.name, "nodes", format);
  }
  for (const DataArray& array : options.cellData) {
    requireName(array, format);
    requireCount(array.values.size(), mesh.elements.size(), array.name, "elements", format);
    // Boundary values are optional: an array without them is accepted even if the mesh has
    // boundary elements.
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
  // All stored ids are checked, including the repeated fourth id of a padded triangle.
  requireNodeIds(mesh, mesh.elements, format, "element");
  requireNodeIds(mesh, mesh.boundary, format, "boundary element");
  return layout;
}

void requireKnownCells(const Mesh& mesh, const char* format) {
  requireConsistentTables(mesh, format);
  // Indexed by dimension, so the order of the names must follow mesh.cells(0) to mesh.cells(3).
  static constexpr const char* kRecords[] = {"vertex", "line", "boundary element", "element"};
  for (int dimension = 0; dimension <= 3; ++dimension) {
    try {
      // Called for its exception alone, the result is dropped; the catch puts the format's name
      // before the reason.
      recordKinds(mesh, dimension);
    } catch (const std::invalid_argument& error) {
      refuse(format, error.what());
    }
    requireNodeIds(mesh, mesh.cells(dimension), format, kRecords[dimension]);
  }
}

}  // namespace meshprobe
