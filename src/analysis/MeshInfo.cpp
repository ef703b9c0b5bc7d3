#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "analysis/UnusedNodes.h"
#include "mesh/ElementGeometry.h"
#include "meshprobe/CellKinds.h"
#include "meshprobe/Inspection.h"
#include "meshprobe/MeshOperations.h"

namespace meshprobe {

namespace {

std::optional<BoundingBox> boundingBoxOf(const Mesh& mesh) {
  if (mesh.nodeCount() < 2) return std::nullopt;
  BoundingBox box;
  const double* first = mesh.point(1);
  std::copy(first, first + 3, box.min.begin());
  std::copy(first, first + 3, box.max.begin());
  for (std::size_t id = 2; id < mesh.nodeCount(); ++id) {
    const double* point = mesh.point(id);
    for (std::size_t axis = 0; axis < 3; ++axis) {
      box.min[axis] = std::min(box.min[axis], point[axis]);
      box.max[axis] = std::max(box.max[axis], point[axis]);
    }
  }
  return box;
}

// One summary per distinct tag of a table, handed out in ascending id order.
template <typename Summary>
class SummariesById {
 public:
  Summary& of(std::int32_t id) {
    // Neighbouring records mostly share a tag: look it up only when it changes.
    if (last_ < summaries_.size() && summaries_[last_].id == id) return summaries_[last_];
    const auto found = index_.try_emplace(id, summaries_.size());
    if (found.second) {
      summaries_.emplace_back();
      summaries_.back().id = id;
    }
    last_ = found.first->second;
    return summaries_[last_];
  }

  std::vector<Summary> sorted() && {
    std::sort(summaries_.begin(), summaries_.end(),
              [](const Summary& a, const Summary& b) { return a.id < b.id; });
    return std::move(summaries_);
  }

 private:
  std::unordered_map<std::int32_t, std::size_t> index_;
  std::vector<Summary> summaries_;
  std::size_t last_ = 0;
};

// The volume of an element, or the reason it has none, naming the element.
double measuredVolume(const Mesh& mesh, std::size_t element) {
  try {
    return rightHandVolume(mesh, element);
  } catch (const std::out_of_range& error) {
    throw std::out_of_range("the element at position " + std::to_string(element) +
                            " has no volume: " + error.what());
  } catch (const std::invalid_argument& error) {
    throw std::invalid_argument("the element at position " + std::to_string(element) +
                                " has no volume: " + error.what());
  }
}

void measureVolumes(const Mesh& mesh, MeshInfo& result) {
  SummariesById<MaterialSummary> summaries;
  // Flatness (is_small) is a measure of tetrahedra: records of other kinds are not counted.
  const std::vector<CellKind> kinds =
      mesh.kindRule == CellKindRule::StoreRecords ? std::vector<CellKind>{} : recordKinds(mesh, 3);
  const auto measuredForFlatness = [&](std::size_t element) {
    return kinds.empty() || cellKind(kinds[element]).linear == CellKind::Tetrahedron;
  };
  for (std::size_t element = 0; element < mesh.elements.size(); ++element) {
    const double signedVolume = measuredVolume(mesh, element);
    const double size = std::fabs(signedVolume);
    MaterialSummary& material = summaries.of(mesh.materials[element]);
    ++material.elements;
    material.volume += size;
    result.totalVolume += size;
    result.minVolume = std::min(result.minVolume.value_or(size), size);
    result.maxVolume = std::max(result.maxVolume.value_or(size), size);
    if (signedVolume > 0) ++result.positiveElements;
    if (signedVolume < 0) ++result.invertedElements;
    if (signedVolume == 0) ++result.zeroVolumes;
    if (repeatsANode(mesh.elements[element])) {
      ++result.elementsRepeatingANode;
    } else if (measuredForFlatness(element) && isFlat(mesh, element)) {
      ++result.flatElements;
    }
  }
  result.materials = std::move(summaries).sorted();
}

// The area of the triangle of a boundary element's first three ids: NEU's fourth repeats the
// first, and a quadratic triangle's midpoints follow its corners.
double measuredArea(const Mesh& mesh, std::size_t record) {
  const Span<std::int32_t> ids = mesh.boundary[record];
  const std::string what = "the boundary element at position " + std::to_string(record);
  if (ids.size() < 3)
    throw std::invalid_argument(what + " has no area: it has " + std::to_string(ids.size()) +
                                " node ids");
  geometry::Point corners[3];
  for (std::size_t k = 0; k < 3; ++k) {
    if (ids[k] < 0 || static_cast<std::size_t>(ids[k]) >= mesh.nodeCount())
      throw std::out_of_range(
          what + " has no area: " + geometry::nodeIdOutsideTable(ids[k], mesh.nodeCount()));
    const double* point = mesh.point(static_cast<std::size_t>(ids[k]));
    corners[k] = {point[0], point[1], point[2]};
  }
  return geometry::norm(geometry::planeNormal(corners[0], corners[1], corners[2]).data()) / 2;
}

// Distinct nodes per border without a set per border: (border, node) pairs sorted once.
void summariseBorders(const Mesh& mesh, MeshInfo& result) {
  SummariesById<BorderSummary> summaries;
  std::vector<std::uint64_t> pairs;
  pairs.reserve(mesh.boundary.ids().size());
  for (std::size_t record = 0; record < mesh.boundary.size(); ++record) {
    const std::int32_t border = mesh.borders[record];
    BorderSummary& summary = summaries.of(border);
    ++summary.boundaryElements;
    summary.area += measuredArea(mesh, record);
    const std::uint64_t high = static_cast<std::uint64_t>(static_cast<std::uint32_t>(border)) << 32;
    for (const std::int32_t id : mesh.boundary[record])
      pairs.push_back(high | static_cast<std::uint32_t>(id));
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  for (const std::uint64_t pair : pairs)
    ++summaries.of(static_cast<std::int32_t>(static_cast<std::uint32_t>(pair >> 32))).nodes;
  result.borders = std::move(summaries).sorted();
}

void tallyCells(const Mesh& mesh, MeshInfo& result) {
  for (int dimension = 3; dimension >= 0; --dimension) {
    const KindCounts counts = countKinds(mesh, dimension);
    for (const CellKindInfo& kind : cellKinds()) {
      if (kind.dimension == dimension && counts.of(kind.kind) > 0)
        result.cells.push_back({kind.name, dimension, counts.of(kind.kind)});
    }
    if (counts.other > 0) result.cells.push_back({"other", dimension, counts.other});
  }
}

}  // namespace

std::int64_t unusedNodeCount(const Mesh& mesh) {
  std::vector<bool> used(mesh.nodeCount(), false);
  const auto rows = static_cast<std::int64_t>(mesh.nodeCount());
  // A node that only a line or a vertex names (gmsh's physical points) is used too.
  for (const IdTable* table : {&mesh.elements, &mesh.boundary, &mesh.lines, &mesh.vertices}) {
    for (const std::int32_t id : table->ids()) {
      if (id >= 0 && id < rows) used[static_cast<std::size_t>(id)] = true;
    }
  }
  return mesh.nodeCount() < 2 ? 0 : std::count(used.begin() + 1, used.end(), false);
}

MeshInfo info(const Mesh& mesh) {
  MeshInfo result;
  result.nodes = mesh.nodeCount() == 0 ? 0 : static_cast<std::int64_t>(mesh.nodeCount() - 1);
  result.elements = static_cast<std::int64_t>(mesh.elements.size());
  result.boundaryElements = static_cast<std::int64_t>(mesh.boundary.size());
  result.nodesPerElement = mesh.elements.width();
  result.nodesPerBoundaryElement = mesh.boundary.width();
  result.boundingBox = boundingBoxOf(mesh);
  measureVolumes(mesh, result);
  summariseBorders(mesh, result);
  result.unusedNodes = unusedNodeCount(mesh);
  result.physicalNames = mesh.physicalNames;
  result.skippedCells = mesh.skippedCells;
  tallyCells(mesh, result);
  return result;
}

}  // namespace meshprobe
