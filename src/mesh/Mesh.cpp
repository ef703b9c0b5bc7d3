/*
 * Implements the tables of node ids that make up a mesh, the choice of table by cell dimension,
 * and the node id checks. A table is either uniform, with one width for all its records, or
 * ragged, with offsets that delimit each record in one flat id array. Node ids count from 1 and
 * row 0 is no node, which leaves 0 free to mean "no such point".
 */
#include "meshprobe/Mesh.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace meshprobe {

void IdTable::becomeRagged() {
  offsets_ = offsetsOf(*this);
}

// All checks run before a member is written, so a throw leaves the table as it was. Equal
// neighbouring offsets are allowed and make an empty record: {0, 4, 4, 10} with 10 ids gives three
// records, the second without ids.
void IdTable::assignRagged(std::vector<std::int64_t> offsets, std::vector<std::int32_t> ids) {
  if (offsets.empty() || offsets.front() != 0 ||
      offsets.back() != static_cast<std::int64_t>(ids.size())) {
    throw std::invalid_argument("IdTable: offsets must run from 0 to the number of ids");
  }
  for (std::size_t i = 1; i < offsets.size(); ++i) {
    if (offsets[i] < offsets[i - 1])
      throw std::invalid_argument("IdTable: offsets must not decrease");
  }
  // Read before the move below, which gives the offsets away.
  records_ = offsets.size() - 1;
  offsets_ = std::move(offsets);
  ids_ = std::move(ids);
  width_ = 0;
}

std::vector<std::int64_t> offsetsOf(const IdTable& table) {
  if (!table.uniform()) return table.offsets();
  std::vector<std::int64_t> offsets(table.size() + 1);
  const auto width = static_cast<std::int64_t>(table.width());
  // Runs one past the last record, to write the end offset: three records of width 4 give 0, 4, 8,
  // 12, and an empty table gives a single 0.
  for (std::size_t record = 0; record <= table.size(); ++record)
    offsets[record] = static_cast<std::int64_t>(record) * width;
  return offsets;
}

namespace {

// M is deduced as Mesh or const Mesh, so one switch serves both overloads of the accessor and
// constness carries over to the result.
template <typename M>
auto& cellsOf(M& mesh, int dimension) {
  switch (dimension) {
    case 3:
      return mesh.elements;
    case 2:
      return mesh.boundary;
    case 1:
      return mesh.lines;
    case 0:
      return mesh.vertices;
    default:
      throw std::invalid_argument("a mesh has cells of dimension 0 to 3, not " +
                                  std::to_string(dimension));
  }
}

template <typename M>
auto& tagsOf(M& mesh, int dimension) {
  switch (dimension) {
    case 3:
      return mesh.materials;
    case 2:
      return mesh.borders;
    case 1:
      return mesh.lineGroups;
    case 0:
      return mesh.vertexGroups;
    default:
      throw std::invalid_argument("a mesh has cells of dimension 0 to 3, not " +
                                  std::to_string(dimension));
  }
}

}  // namespace

const IdTable& Mesh::cells(int dimension) const {
  return cellsOf(*this, dimension);
}
IdTable& Mesh::cells(int dimension) {
  return cellsOf(*this, dimension);
}
const std::vector<std::int32_t>& Mesh::tags(int dimension) const {
  return tagsOf(*this, dimension);
}
std::vector<std::int32_t>& Mesh::tags(int dimension) {
  return tagsOf(*this, dimension);
}

bool isNodeId(const Mesh& mesh, std::int64_t id) {
  return id >= 1 && id < static_cast<std::int64_t>(mesh.nodeCount());
}

void requireNodeId(const Mesh& mesh, std::int64_t id) {
  if (isNodeId(mesh, id)) return;
  throw std::out_of_range("node id " + std::to_string(id) +
                          " is not a node of the mesh (its node ids run from 1 to " +
                          std::to_string(static_cast<std::int64_t>(mesh.nodeCount()) - 1) + ")");
}

std::int32_t nodeIdOfPoint(std::int64_t index, std::int64_t first, std::int64_t points) {
  // Compared before anything is subtracted: an index near the ends of int64 would overflow.
  if (index < first || index - first >= points) return 0;
  // With first = 0 and points = 8, index 0 becomes id 1, index 7 becomes id 8, and index 8 has
  // already returned 0.
  return static_cast<std::int32_t>(index - first + 1);
}

std::string pointIndices(std::int64_t first, std::int64_t points) {
  return std::to_string(first) + " to " + std::to_string(first + points - 1);
}

void markSummits(Mesh& mesh) {
  // Sized by the coordinates, so that a reader that fills only them gets one flag per row.
  mesh.summits.assign(mesh.coordinates.size() / 3, 0);
  const auto rows = static_cast<std::int64_t>(mesh.nodeCount());
  for (const std::int32_t id : mesh.boundary.ids()) {
    // Ids without a row are skipped rather than refused, which keeps the write inside the flags.
    if (id >= 0 && id < rows) mesh.summits[static_cast<std::size_t>(id)] = 1;
  }
}

}  // namespace meshprobe
