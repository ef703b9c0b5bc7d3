#include "meshprobe/MeshOperations.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "mesh/CellRefine.h"
#include "mesh/EdgeTable.h"
#include "mesh/ElementGeometry.h"
#include "mesh/IdPairs.h"
#include "mesh/NodeAdjacency.h"
#include "mesh/RecordQueries.h"
#include "mesh/RecordViews.h"
#include "meshprobe/CellKinds.h"
#include "meshprobe/HeldCells.h"
#include "parallel/FreshPages.h"
#include "parallel/Parallel.h"
#include "parallel/ProgressReport.h"

namespace meshprobe {
namespace {

// Looks node ids up as the store's geometry does: std::out_of_range for an id that is no row.
class PointLookup {
 public:
  explicit PointLookup(const Mesh& mesh) : mesh_(mesh), rows_(records::checkedNodeRows(mesh)) {}
  geometry::Point operator()(int id) const {
    if (id < 0 || static_cast<std::size_t>(id) >= rows_)
      throw std::out_of_range(geometry::nodeIdOutsideTable(id, rows_));
    const double* p = mesh_.point(static_cast<std::size_t>(id));
    return {p[0], p[1], p[2]};
  }

 private:
  const Mesh& mesh_;
  std::size_t rows_;
};

// Calls measure(k) for every element k, in chunks on every thread. Each element's value is its
// own, so the results do not depend on the thread count, and the first failure in element order
// is the one thrown, as one loop would throw it.
template <typename Measure>
void forEachElementChunk(std::size_t elements, Measure measure) {
  constexpr std::size_t kElementGrain = 1 << 14;
  parallel::forEachChunk(elements, kElementGrain,
                         [&](std::size_t begin, std::size_t end, std::size_t) {
                           for (std::size_t k = begin; k < end; ++k) measure(k);
                         });
}

Span<std::int32_t> elementIds(const Mesh& mesh, std::size_t element) {
  if (element >= mesh.elements.size()) {
    throw std::out_of_range("element " + std::to_string(element) + " is not in the table of " +
                            std::to_string(mesh.elements.size()) + " elements");
  }
  return mesh.elements[element];
}

bool isFlat(const PointLookup& lookup, Span<std::int32_t> ids) {
  const auto forEachEdge = [ids](auto visit) { forEachIdPair(ids, visit); };
  return geometry::isSmall(pairsOf(ids.size()), forEachEdge, ids, lookup);
}

// The width of a uniform table after refinement. A table without records whose refined width
// would not fit keeps its width: there is nothing to refine, as Insertion finds nothing.
std::int32_t refinedWidth(const IdTable& table) {
  const auto width = static_cast<std::size_t>(table.width());
  const std::size_t refined = width + pairsOf(width);
  if (refined <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return static_cast<std::int32_t>(refined);
  if (table.empty()) return table.width();
  throw std::length_error("refine: records of " + std::to_string(width) + " node ids would get " +
                          std::to_string(refined) + ", more than a table's width holds");
}

// A table whose records are to be followed by the midpoint ids of their id pairs, in get_edges
// order: the layout of the refined table, and its records as the edge table walks them. Its
// slots are the refined table's ids, counted from `base`.
class PairRun {
 public:
  PairRun(const IdTable& table, std::uint64_t base) : table_(table), base_(base) {
    if (table.uniform()) {
      refinedWidth_ = refinedWidth(table);
      return;
    }
    offsets_.reserve(table.size() + 1);
    offsets_.push_back(0);
    for (std::size_t r = 0; r < table.size(); ++r) {
      const std::size_t length = table.length(r);
      offsets_.push_back(offsets_.back() + static_cast<std::int64_t>(length + pairsOf(length)));
    }
  }

  std::size_t size() const { return table_.size(); }
  std::size_t newNodes(std::size_t r) const { return pairsOf(table_.length(r)); }
  template <typename Visit>
  void forEachEdge(std::size_t r, Visit&& visit) const {
    forEachIdPair(table_[r], visit);
  }
  std::uint64_t firstSlot(std::size_t r) const {
    return base_ + refinedBegin(r) + table_.length(r);
  }

  std::uint64_t base() const { return base_; }
  std::size_t refinedIds() const { return refinedBegin(table_.size()); }
  // The record's own ids in front of its midpoints.
  void copyOwnIds(std::size_t r, std::int32_t* refined) const {
    const Span<std::int32_t> own = table_[r];
    std::copy(own.begin(), own.end(), refined + refinedBegin(r));
  }
  IdTable refinedTable(std::vector<std::int32_t> ids) {
    const bool ragged = !table_.uniform();
    return records::gatheredTable(std::move(ids), std::move(offsets_), ragged,
                                  ragged ? 0 : refinedWidth_, table_.size());
  }

 private:
  std::size_t refinedBegin(std::size_t r) const {
    return table_.uniform() ? r * static_cast<std::size_t>(refinedWidth_)
                            : static_cast<std::size_t>(offsets_[r]);
  }

  const IdTable& table_;
  std::uint64_t base_;
  std::int32_t refinedWidth_ = 0;
  std::vector<std::int64_t> offsets_;
};

// Every record of `tables` followed by the midpoint ids of its id pairs, as Insertion refines
// them: one midpoint node per distinct edge of all tables together, numbered in table order.
// `report` is told the edge table's passes and the copying of the records' own ids.
template <std::size_t N>
void refineByPairs(Mesh& mesh, const std::array<IdTable*, N>& tables,
                   parallel::ProgressReport& report) {
  std::array<std::optional<PairRun>, N> runs;
  std::array<std::vector<std::int32_t>, N> refined;
  std::uint64_t slots = 0;
  for (std::size_t t = 0; t < N; ++t) {
    runs[t].emplace(*tables[t], slots);
    parallel::growWithPreparedRoom(refined[t], runs[t]->refinedIds());
    slots += refined[t].size();
  }
  const auto slotAt = [&](std::uint64_t slot) -> std::int32_t& {
    std::size_t t = N - 1;
    while (slot < runs[t]->base()) --t;
    return refined[t][static_cast<std::size_t>(slot - runs[t]->base())];
  };
  const std::size_t nodeRows = mesh.summits.size();
  // The node rows get exactly the room of the midpoints, which the edge table has counted.
  const auto makeRoom = [&mesh, nodeRows](std::size_t midpoints) {
    mesh.coordinates.reserve(3 * (nodeRows + midpoints));
    parallel::growWithPreparedRoom(mesh.coordinates, 3 * midpoints);
    mesh.summits.reserve(nodeRows + midpoints);
    parallel::growWithPreparedRoom(mesh.summits, midpoints);
  };
  const auto makeMidpoint = [&mesh](std::int32_t id, std::int32_t a, std::int32_t b) {
    double* const point = mesh.coordinates.data() + 3 * static_cast<std::size_t>(id);
    const double* const first = mesh.point(static_cast<std::size_t>(a));
    const double* const second = mesh.point(static_cast<std::size_t>(b));
    for (int axis = 0; axis < 3; ++axis) point[axis] = midpoints::middle(first[axis], second[axis]);
  };
  const auto views = std::apply([](const auto&... run) { return std::tie(*run...); }, runs);
  midpoints::numberEdges(nodeRows, slots, slotAt, views, makeRoom, makeMidpoint, &report);
  for (std::size_t t = 0; t < N; ++t) {
    const PairRun& run = *runs[t];
    std::int32_t* const ids = refined[t].data();
    parallel::forEachChunk(run.size(), midpoints::edgetable::kRecordGrain,
                           [&](std::size_t begin, std::size_t end, std::size_t) {
                             for (std::size_t r = begin; r < end; ++r) run.copyOwnIds(r, ids);
                             report.add(end - begin);
                           });
  }
  for (std::size_t t = 0; t < N; ++t) *tables[t] = runs[t]->refinedTable(std::move(refined[t]));
}

}  // namespace

std::vector<std::int32_t> elementsByMaterial(const Mesh& mesh, std::int32_t material) {
  return records::recordsTagged(records::checkedElements(mesh), material);
}

std::vector<std::int32_t> elementsByNodes(const Mesh& mesh, std::int32_t a, std::int32_t b,
                                          std::int32_t c) {
  return records::recordsWithNodes(records::checkedElements(mesh), a, b, c);
}

namespace {

// The 3-D kind of a record of each length under the rule of node counts; nothing for a length
// that no 3-D kind has.
std::array<const CellKindInfo*, kMaxCellNodes + 1> volumeKindsByLength() {
  std::array<const CellKindInfo*, kMaxCellNodes + 1> kinds{};
  for (const CellKindInfo& kind : cellKinds()) {
    if (kind.dimension == 3) kinds[static_cast<std::size_t>(kind.nodes)] = &kind;
  }
  return kinds;
}

// Whether every two ids of the record count as an edge, as the store's Get_FE_by_edge counts
// them: the store's records, tetrahedra (whose corners are all joined; after refine their
// midpoints too) and records of no kind.
bool anyTwoIdsJoin(const CellKindInfo* kind) {
  return kind == nullptr || kind->linear == CellKind::Tetrahedron;
}

// Whether a and b are the two ends of one edge of the kind's table.
bool endsOfAnEdge(const CellKindInfo& kind, Span<std::int32_t> ids, std::int32_t a,
                  std::int32_t b) {
  for (const CellEdge& edge : kind.edges) {
    const std::int32_t first = ids[edge.first];
    const std::int32_t second = ids[edge.second];
    if ((first == a && second == b) || (first == b && second == a)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::int32_t> elementsByEdge(const Mesh& mesh, std::int32_t a, std::int32_t b) {
  const records::TableRecords elements = records::checkedElements(mesh);
  if (mesh.kindRule == CellKindRule::StoreRecords) return records::recordsWithEdge(elements, a, b);
  static const std::array<const CellKindInfo*, kMaxCellNodes + 1> kinds = volumeKindsByLength();
  const auto kindOf = [&](std::size_t length) {
    return length < kinds.size() ? kinds[length] : nullptr;
  };
  if (mesh.elements.uniform() &&
      anyTwoIdsJoin(kindOf(static_cast<std::size_t>(mesh.elements.width()))))
    return records::recordsWithEdge(elements, a, b);
  return records::idsWhere(elements,
                           [a, b, &kindOf](const records::TableRecords& table, std::size_t k) {
                             const Span<std::int32_t> ids = table.ids(k);
                             if (!records::holds(ids, a) || !records::holds(ids, b)) return false;
                             const CellKindInfo* const kind = kindOf(ids.size());
                             return anyTwoIdsJoin(kind) || endsOfAnEdge(*kind, ids, a, b);
                           });
}

std::vector<std::int32_t> boundaryByBorder(const Mesh& mesh, std::int32_t border) {
  return records::recordsTagged(records::checkedBoundary(mesh), border);
}

std::vector<std::int32_t> nodesByBorder(const Mesh& mesh, std::int32_t border) {
  return records::nodesOfRecordsTagged(records::checkedBoundary(mesh), border);
}

Adjacency neighbours(const Mesh& mesh) {
  const std::size_t entries = records::checkedNodeRows(mesh) + 1;
  records::requireNodeIdsWithin(records::checkedElements(mesh), "element table",
                                static_cast<long long>(entries) - 1, "neighbours");
  Adjacency adjacency;
  adjacency.offsets.reserve(entries + 1);
  adjacency.offsets.push_back(0);
  adjacency::forEachNeighbourhood(
      mesh.elements, entries, [&](std::size_t, const std::vector<std::int32_t>& ids) {
        adjacency.ids.insert(adjacency.ids.end(), ids.begin(), ids.end());
        adjacency.offsets.push_back(static_cast<std::int64_t>(adjacency.ids.size()));
      });
  return adjacency;
}

namespace {

// Tetrahedra (and records of no kind) by their first four ids, as the store measures them; the
// other kinds by their corners, exactly.
double volumeOf(const Mesh& mesh, std::size_t element, const PointLookup& lookup) {
  const Span<std::int32_t> ids = mesh.elements[element];
  const std::optional<CellKind> kind = recordKind(mesh, 3, element);
  if (!kind || cellKind(*kind).linear == CellKind::Tetrahedron)
    return geometry::volumeOf(ids, lookup);
  return geometry::cellVolumeOf(cellKind(*kind), ids, lookup);
}

}  // namespace

double volume(const Mesh& mesh, std::size_t element) {
  elementIds(mesh, element);
  return volumeOf(mesh, element, PointLookup(mesh));
}

double rightHandVolume(const Mesh& mesh, std::size_t element) {
  const Span<std::int32_t> ids = elementIds(mesh, element);
  const std::optional<CellKind> kind = recordKind(mesh, 3, element);
  if (!kind || cellKind(*kind).linear == CellKind::Tetrahedron)
    return geometry::rightHandVolumeOf(ids, PointLookup(mesh));
  return -geometry::cellVolumeOf(cellKind(*kind), ids, PointLookup(mesh));
}

std::vector<double> volumes(const Mesh& mesh) {
  const PointLookup lookup(mesh);
  std::vector<double> result(mesh.elements.size());
  forEachElementChunk(result.size(), [&](std::size_t k) { result[k] = volumeOf(mesh, k, lookup); });
  return result;
}

// Refuses, before anything changes, a mesh with quadratic cells: refine makes quadratic cells of
// linear ones, and a second pass would make records of no kind.
void requireLinearCells(const Mesh& mesh) {
  std::vector<CellCount> quadratic;
  for (int dimension = 3; dimension >= 1; --dimension) {
    const KindCounts counts = countKinds(mesh, dimension);
    for (const CellKindInfo& kind : cellKinds()) {
      if (kind.dimension == dimension && kind.order == 2 && counts.of(kind.kind) > 0)
        quadratic.push_back({kind.kind, counts.of(kind.kind)});
    }
  }
  if (quadratic.empty()) return;
  throw std::invalid_argument("refine: the mesh is quadratic already (" +
                              describeCounts(quadratic) +
                              "); refine makes quadratic cells of linear ones");
}

namespace {

// Whether the elements and boundary elements are tetrahedra and triangles, which Insertion's
// own path refines (the store's records, and gmsh's tetrahedral meshes).
bool insertionRefines(const Mesh& mesh) {
  if (mesh.kindRule == CellKindRule::StoreRecords) return true;
  for (int dimension = 3; dimension >= 2; --dimension) {
    const KindCounts counts = countKinds(mesh, dimension);
    const CellKind linear = dimension == 3 ? CellKind::Tetrahedron : CellKind::Triangle;
    // Records of no kind are refined as Insertion refines any record.
    if (counts.besides(linear, linear) - counts.other > 0) return false;
  }
  return true;
}

}  // namespace

void refine(Mesh& mesh, const ProgressHook& progress) {
  // The store's records are refined as Insertion refines them, of any length.
  if (mesh.kindRule == CellKindRule::ByNodeCount) requireLinearCells(mesh);
  const auto last = static_cast<long long>(records::checkedNodeRows(mesh)) - 1;
  records::requireNodeIdsWithin(records::checkedElements(mesh), "element table", last, "refine");
  records::requireNodeIdsWithin(records::checkedBoundary(mesh), "boundary table", last, "refine");
  records::requireNodeIdsWithin(records::TableIds(mesh.lines), "line table", last, "refine");
  const bool insertion = insertionRefines(mesh);
  // refineCells checks its records' kinds itself before anything changes.
  if (insertion) {
    for (const IdTable* table : {&mesh.elements, &mesh.boundary}) {
      if (table->uniform()) refinedWidth(*table);  // refuses before anything changes
    }
  }

  // Elements first, then boundary elements, as Insertion numbers them; then the lines.
  const bool lines = mesh.kindRule == CellKindRule::ByNodeCount && !mesh.lines.empty();
  if (insertion && lines) recordKinds(mesh, 1);  // a line of another length is refused here
  // Each path counts its records once for each pass: the edge table's, then the copying.
  const std::uint64_t records =
      mesh.elements.size() + mesh.boundary.size() + (lines ? mesh.lines.size() : 0);
  parallel::ProgressReport report(progress, (midpoints::edgetable::kProgressPasses + 1) * records);
  // A failure on the way (a hook that throws to stop the step, ids that would outgrow 32 bits)
  // leaves the mesh as it was: the tables are replaced at the end, and the node rows made so
  // far are dropped.
  const std::size_t nodeRows = mesh.summits.size();
  try {
    if (insertion && lines)
      refineByPairs<3>(mesh, {&mesh.elements, &mesh.boundary, &mesh.lines}, report);
    else if (insertion)
      refineByPairs<2>(mesh, {&mesh.elements, &mesh.boundary}, report);
    else
      refineCells(mesh, lines, report);
  } catch (...) {
    mesh.coordinates.resize(3 * nodeRows);
    mesh.summits.resize(nodeRows);
    throw;
  }
  report.finish();
}

// The ids that flatness looks at: a quadratic tetrahedron of a mesh read by node count (MSH,
// TetGen, meshio) by its corners, whose shape its midpoints do not change; the store's records
// by all their ids, as is_small takes them.
Span<std::int32_t> flatnessIds(const Mesh& mesh, std::size_t element) {
  const Span<std::int32_t> ids = mesh.elements[element];
  if (mesh.kindRule == CellKindRule::ByNodeCount && ids.size() == 10) return {ids.data(), 4};
  return ids;
}

bool isFlat(const Mesh& mesh, std::size_t element) {
  elementIds(mesh, element);
  return isFlat(PointLookup(mesh), flatnessIds(mesh, element));
}

std::vector<std::uint8_t> flatElements(const Mesh& mesh) {
  const PointLookup lookup(mesh);
  std::vector<std::uint8_t> result(mesh.elements.size());
  forEachElementChunk(result.size(), [&](std::size_t k) {
    const Span<std::int32_t> ids = flatnessIds(mesh, k);
    result[k] = !repeatsANode(ids) && isFlat(lookup, ids) ? 1 : 0;
  });
  return result;
}

bool repeatsANode(Span<std::int32_t> ids) {
  for (std::size_t a = 0; a < ids.size(); ++a) {
    for (std::size_t b = a + 1; b < ids.size(); ++b) {
      if (ids[a] == ids[b]) return true;
    }
  }
  return false;
}

}  // namespace meshprobe
