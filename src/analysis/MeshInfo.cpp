/*
 * Gathers the summary report of a mesh: counts, bounding box, volumes, areas, unused nodes and
 * cells by kind. info() runs the passes one after another, and they share nothing but the mesh,
 * which they read, and the MeshInfo they fill. The larger passes split their work into chunks:
 * each chunk builds a partial result of its own, and a merge step folds the parts together.
 * Materials and borders are collected by tag on the way and sorted by id at the end. A record
 * whose volume or area cannot be measured ends the report with an exception that names its
 * position.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "analysis/UnusedNodes.h"
#include "mesh/ElementGeometry.h"
#include "meshprobe/CellKinds.h"
#include "meshprobe/Inspection.h"
#include "meshprobe/MeshOperations.h"
#include "parallel/Parallel.h"
#include "parallel/ProgressReport.h"

namespace meshprobe {

namespace {

// Records (or nodes) per chunk of the parallel passes; chunks depend on the mesh alone.
constexpr std::size_t kGrain = 1 << 14;

std::optional<BoundingBox> boundingBoxOf(const Mesh& mesh) {
  // Row 0 of the node table is no node, so a table of one row is as empty as a table of none.
  if (mesh.nodeCount() < 2) return std::nullopt;
  BoundingBox start;
  const double* first = mesh.point(1);
  std::copy(first, first + 3, start.min.begin());
  std::copy(first, first + 3, start.max.begin());
  const auto widen = [](BoundingBox box, const BoundingBox& part) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
      box.min[axis] = std::min(box.min[axis], part.min[axis]);
      box.max[axis] = std::max(box.max[axis], part.max[axis]);
    }
    return box;
  };
  // Node 1 is already in the start box, so item k stands for node k + 2: with nodeCount() 5 there
  // are 3 items, nodes 2, 3 and 4.
  return parallel::reduceChunks(
      mesh.nodeCount() - 2, kGrain, start,
      [&](std::size_t begin, std::size_t end, std::size_t) {
        // Every chunk may start from node 1's box, since taking the same point into a minimum or
        // maximum again changes nothing.
        BoundingBox box = start;
        for (std::size_t id = begin + 2; id < end + 2; ++id) {
          const double* point = mesh.point(id);
          for (std::size_t axis = 0; axis < 3; ++axis) {
            box.min[axis] = std::min(box.min[axis], point[axis]);
            box.max[axis] = std::max(box.max[axis], point[axis]);
          }
        }
        return box;
      },
      widen);
}

// One summary per distinct tag of a table, handed out in ascending id order.
template <typename Summary>
class SummariesById {
 public:
  // The reference holds only until the next call with a new id, which may reallocate the vector.
  // Callers finish with one summary before they ask for another.
  Summary& of(std::int32_t id) {
    // Neighbouring records mostly share a tag: look it up only when it changes.
    if (last_ < summaries_.size() && summaries_[last_].id == id) return summaries_[last_];
    // The size before the insertion is the position that a new summary is about to take; for a
    // known id the map stays as it was and gives the stored position.
    const auto found = index_.try_emplace(id, summaries_.size());
    if (found.second) {
      summaries_.emplace_back();
      summaries_.back().id = id;
    }
    last_ = found.first->second;
    return summaries_[last_];
  }

  // In the order of their first appearance.
  const std::vector<Summary>& all() const { return summaries_; }

  // Callable only on an expiring object: sorting moves the summaries away from the positions in
  // index_ and the vector is then given away, so of() must not be called afterwards.
  std::vector<Summary> sorted() && {
    std::sort(summaries_.begin(), summaries_.end(),
              [](const Summary& a, const Summary& b) { return a.id < b.id; });
    return std::move(summaries_);
  }

 private:
  std::unordered_map<std::int32_t, std::size_t> index_;
  std::vector<Summary> summaries_;
  // Starts at 0 even with no summaries, which is why of() compares it with the size before
  // reading.
  std::size_t last_ = 0;
};

// The volume of an element, or the reason it has none, naming the element.
double measuredVolume(const Mesh& mesh, std::size_t element) {
  try {
    return rightHandVolume(mesh, element);
  } catch (const std::out_of_range& error) {
    // Rethrown as the same type, so that callers can still tell an id out of range from a record
    // of the wrong form.
    throw std::out_of_range("the element at position " + std::to_string(element) +
                            " has no volume: " + error.what());
  } catch (const std::invalid_argument& error) {
    throw std::invalid_argument("the element at position " + std::to_string(element) +
                                " has no volume: " + error.what());
  }
}

// What the volumes of a chunk of elements add to the report.
struct VolumeTally {
  SummariesById<MaterialSummary> materials;
  // The sum of absolute volumes, as are the extremes below; only the counts look at the sign.
  double totalVolume = 0.0;
  // Empty until an element is measured, so a mesh without elements reports no extreme rather than
  // a zero.
  std::optional<double> minVolume;
  std::optional<double> maxVolume;
  std::int64_t positiveElements = 0;
  std::int64_t invertedElements = 0;
  std::int64_t zeroVolumes = 0;
  std::int64_t flatElements = 0;
  std::int64_t elementsRepeatingANode = 0;

  // Adds the tally of the chunk after the ones already added.
  void add(const VolumeTally& part) {
    for (const MaterialSummary& summary : part.materials.all()) {
      MaterialSummary& material = materials.of(summary.id);
      material.elements += summary.elements;
      material.volume += summary.volume;
    }
    totalVolume += part.totalVolume;
    // An empty total takes the part's own value as its fallback: with nothing so far and a part of
    // 0.5, this is min(0.5, 0.5). A part without elements is passed over.
    if (part.minVolume) minVolume = std::min(minVolume.value_or(*part.minVolume), *part.minVolume);
    if (part.maxVolume) maxVolume = std::max(maxVolume.value_or(*part.maxVolume), *part.maxVolume);
    positiveElements += part.positiveElements;
    invertedElements += part.invertedElements;
    zeroVolumes += part.zeroVolumes;
    flatElements += part.flatElements;
    elementsRepeatingANode += part.elementsRepeatingANode;
  }
};

void measureVolumes(const Mesh& mesh, MeshInfo& result, parallel::ProgressReport& report) {
  // Flatness (is_small) is a measure of tetrahedra: records of other kinds are not counted.
  const std::vector<CellKind> kinds =
      mesh.kindRule == CellKindRule::StoreRecords ? std::vector<CellKind>{} : recordKinds(mesh, 3);
  // No list of kinds means that every record counts as a tetrahedron. Otherwise the kind's linear
  // counterpart decides, so the test is not limited to one exact kind.
  const auto measuredForFlatness = [&](std::size_t element) {
    return kinds.empty() || cellKind(kinds[element]).linear == CellKind::Tetrahedron;
  };
  const auto measureChunk = [&](std::size_t begin, std::size_t end, std::size_t) {
    VolumeTally tally;
    for (std::size_t element = begin; element < end; ++element) {
      const double signedVolume = measuredVolume(mesh, element);
      // Without the absolute value, inverted elements would cancel others: volumes 2 and -2 add up
      // to 4 here, and both extremes are 2.
      const double size = std::fabs(signedVolume);
      MaterialSummary& material = tally.materials.of(mesh.materials[element]);
      ++material.elements;
      material.volume += size;
      tally.totalVolume += size;
      tally.minVolume = std::min(tally.minVolume.value_or(size), size);
      tally.maxVolume = std::max(tally.maxVolume.value_or(size), size);
      if (signedVolume > 0) ++tally.positiveElements;
      if (signedVolume < 0) ++tally.invertedElements;
      if (signedVolume == 0) ++tally.zeroVolumes;
      // An element that repeats a node is counted here and never as flat, which keeps the two
      // counts disjoint. It may still be among the zero volumes.
      if (repeatsANode(mesh.elements[element])) {
        ++tally.elementsRepeatingANode;
      } else if (measuredForFlatness(element) && isFlat(mesh, element)) {
        ++tally.flatElements;
      }
    }
    // Reported once per chunk; the chunks together add up to the number of elements, the total
    // that info() gives the report.
    report.add(end - begin);
    return tally;
  };
  VolumeTally tally =
      parallel::reduceChunks(mesh.elements.size(), kGrain, VolumeTally{}, measureChunk,
                             [](VolumeTally total, const VolumeTally& part) {
                               total.add(part);
                               return total;
                             });
  result.totalVolume = tally.totalVolume;
  result.minVolume = tally.minVolume;
  result.maxVolume = tally.maxVolume;
  result.positiveElements = tally.positiveElements;
  result.invertedElements = tally.invertedElements;
  result.zeroVolumes = tally.zeroVolumes;
  result.flatElements = tally.flatElements;
  result.elementsRepeatingANode = tally.elementsRepeatingANode;
  // sorted() needs an rvalue, hence the move; the tally's materials are spent after this.
  result.materials = std::move(tally.materials).sorted();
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
    // Checked before the coordinates are read: valid rows run from 0 to nodeCount() - 1. Only the
    // first three ids are checked, as no others are used for the area.
    if (ids[k] < 0 || static_cast<std::size_t>(ids[k]) >= mesh.nodeCount())
      throw std::out_of_range(
          what + " has no area: " + geometry::nodeIdOutsideTable(ids[k], mesh.nodeCount()));
    const double* point = mesh.point(static_cast<std::size_t>(ids[k]));
    corners[k] = {point[0], point[1], point[2]};
  }
  // The normal is as long as the parallelogram on two edges is large, and the triangle is half of
  // it: corners (0,0,0), (2,0,0) and (0,3,0) give 6 / 2 = 3. Corners on one line give 0.
  return geometry::norm(geometry::planeNormal(corners[0], corners[1], corners[2]).data()) / 2;
}

// Distinct nodes per border without a set per border: (border, node) pairs sorted once.
void summariseBorders(const Mesh& mesh, MeshInfo& result) {
  using Summaries = SummariesById<BorderSummary>;
  // One slot per id of the boundary table, allocated up front so that the chunks can fill it
  // without a lock.
  std::vector<std::uint64_t> pairs(mesh.boundary.ids().size());
  const std::vector<std::int64_t> offsets = offsetsOf(mesh.boundary);
  Summaries summaries = parallel::reduceChunks(
      mesh.boundary.size(), kGrain, Summaries{},
      [&](std::size_t begin, std::size_t end, std::size_t) {
        Summaries part;
        for (std::size_t record = begin; record < end; ++record) {
          const std::int32_t border = mesh.borders[record];
          BorderSummary& summary = part.of(border);
          ++summary.boundaryElements;
          summary.area += measuredArea(mesh, record);
          // The border takes the upper 32 bits and the node the lower: border 3 with node 7
          // becomes 3 * 2^32 + 7. The node id is made unsigned first, as the sign bits of a
          // negative one would otherwise overwrite the border.
          const std::uint64_t high = static_cast<std::uint64_t>(static_cast<std::uint32_t>(border))
                                     << 32;
          // Each record writes only to the slots of its own ids, so chunks on different threads
          // never touch the same slot.
          auto pair = pairs.begin() + offsets[record];
          for (const std::int32_t id : mesh.boundary[record])
            *pair++ = high | static_cast<std::uint32_t>(id);
        }
        return part;
      },
      [](Summaries total, const Summaries& part) {
        for (const BorderSummary& summary : part.all()) {
          BorderSummary& border = total.of(summary.id);
          border.boundaryElements += summary.boundaryElements;
          border.area += summary.area;
        }
        return total;
      });
  // Must wait until every chunk has written its pairs. Sorting brings equal pairs together for
  // std::unique, and keeps a border's pairs in one run, which suits the remembered position in
  // of().
  std::sort(pairs.begin(), pairs.end());
  // A node counts once per border: triangles 1 2 3 and 2 3 4 of one border leave four pairs of
  // six. A node on two borders keeps a pair for each.
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  // The upper half gives the border back, negative tags included. Its summary already exists,
  // because the record that wrote the pair also counted towards it.
  for (const std::uint64_t pair : pairs)
    ++summaries.of(static_cast<std::int32_t>(static_cast<std::uint32_t>(pair >> 32))).nodes;
  result.borders = std::move(summaries).sorted();
}

// Lists solids first and points last; within a dimension the kinds follow the order of
// cellKinds(), those without cells are left out, and the unnamed rest comes last.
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

// Marks each id that a table names, then counts the rows left unmarked. The count relies on the
// marking calls having finished all their chunks before they return.
std::int64_t unusedNodeCount(const Mesh& mesh) {
  if (mesh.nodeCount() < 2) return 0;
  // Marks that the chunks of several threads may set at once.
  std::vector<std::atomic<std::uint8_t>> used(mesh.nodeCount());
  const auto rows = static_cast<std::int64_t>(mesh.nodeCount());
  // A node that only a line or a vertex names (gmsh's physical points) is used too.
  for (const IdTable* table : {&mesh.elements, &mesh.boundary, &mesh.lines, &mesh.vertices}) {
    const std::vector<std::int32_t>& ids = table->ids();
    parallel::forEachChunk(
        ids.size(), 4 * kGrain, [&](std::size_t begin, std::size_t end, std::size_t) {
          for (std::size_t k = begin; k < end; ++k) {
            const std::int32_t id = ids[k];
            // Ids outside the table are passed over here, not reported. Id 0 may set a mark, but
            // the count below starts at row 1.
            if (id >= 0 && id < rows)
              used[static_cast<std::size_t>(id)].store(1, std::memory_order_relaxed);
          }
        });
  }
  return parallel::reduceChunks(
      mesh.nodeCount() - 1, 4 * kGrain, std::int64_t{0},
      [&](std::size_t begin, std::size_t end, std::size_t) {
        std::int64_t unused = 0;
        // Shifted by one to skip row 0: with nodeCount() 5 the 4 items are nodes 1 to 4.
        for (std::size_t id = begin + 1; id < end + 1; ++id)
          unused += used[id].load(std::memory_order_relaxed) == 0;
        return unused;
      },
      [](std::int64_t total, std::int64_t part) { return total + part; });
}

MeshInfo info(const Mesh& mesh, const ProgressHook& progress) {
  MeshInfo result;
  // The unsigned subtraction would wrap around on an empty table, so that case is told apart.
  result.nodes = mesh.nodeCount() == 0 ? 0 : static_cast<std::int64_t>(mesh.nodeCount() - 1);
  result.elements = static_cast<std::int64_t>(mesh.elements.size());
  result.boundaryElements = static_cast<std::int64_t>(mesh.boundary.size());
  result.nodesPerElement = mesh.elements.width();
  result.nodesPerBoundaryElement = mesh.boundary.width();
  result.boundingBox = boundingBoxOf(mesh);
  // Sized by the elements alone, since only measureVolumes() adds to it; the passes after finish()
  // show no progress.
  parallel::ProgressReport report(progress, mesh.elements.size());
  measureVolumes(mesh, result, report);
  report.finish();
  summariseBorders(mesh, result);
  result.unusedNodes = unusedNodeCount(mesh);
  result.physicalNames = mesh.physicalNames;
  result.skippedCells = mesh.skippedCells;
  tallyCells(mesh, result);
  return result;
}

}  // namespace meshprobe
