#include "mesh/CellRefine.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "mesh/EdgeTable.h"
#include "mesh/NodeBuckets.h"
#include "mesh/RecordViews.h"
#include "meshprobe/CellKinds.h"
#include "parallel/FreshPages.h"
#include "parallel/Parallel.h"

namespace meshprobe {
namespace {

namespace edgetable = midpoints::edgetable;

// The new nodes of a cell of one kind, in the order of its refined form: the midpoints of its
// first `edges` edges, the centres of its faces `faces[0..quadrangles)` (the quadrangular ones),
// then its body centre when `body`.
struct NewNodes {
  int edges = 0;
  int quadrangles = 0;
  std::array<std::uint8_t, 6> faces{};  // a hexahedron has the most quadrangles
  bool body = false;

  std::size_t count() const { return static_cast<std::size_t>(edges + quadrangles + body); }
};

// As many new nodes as the refined kind has beyond the corners: edges first, then quadrangles,
// then the body, while there is room.
NewNodes newNodesOf(const CellKindInfo& kind) {
  const int nodes = cellKind(kind.refined).nodes;
  NewNodes plan;
  int n = kind.corners;
  for (std::size_t e = 0; e < kind.edges.size() && n < nodes; ++e, ++n) ++plan.edges;
  for (std::size_t f = 0; f < kind.faces.size() && plan.quadrangles < 6; ++f) {
    if (n == nodes || kind.faces[f].size != 4) continue;
    plan.faces[static_cast<std::size_t>(plan.quadrangles++)] = static_cast<std::uint8_t>(f);
    ++n;
  }
  plan.body = n < nodes;
  return plan;
}

const NewNodes& newNodesOf(CellKind kind) {
  static const std::array<NewNodes, kCellKindCount> plans = [] {
    std::array<NewNodes, kCellKindCount> all{};
    for (const CellKindInfo& info : cellKinds())
      all[static_cast<std::size_t>(info.kind)] = newNodesOf(info);
    return all;
  }();
  return plans[static_cast<std::size_t>(kind)];
}

// A quadrangle's corners but the smallest, ascending: with the smallest (its bucket) they name
// the quadrangle whichever corner its record starts at and whichever way it turns.
struct QuadrangleKey {
  std::uint32_t b;
  std::uint32_t c;
  std::uint32_t d;

  bool operator==(const QuadrangleKey& key) const { return b == key.b && c == key.c && d == key.d; }
  bool operator<(const QuadrangleKey& key) const {
    return std::tie(b, c, d) < std::tie(key.b, key.c, key.d);
  }
};

template <typename Slot>
struct QuadrangleEntry {
  QuadrangleKey other;
  Slot slot;
  Slot firstSlot;  // once its bucket is grouped, the slot of its quadrangle's first meeting

  bool operator<(const QuadrangleEntry& entry) const {
    return other == entry.other ? slot < entry.slot : other < entry.other;
  }
  const QuadrangleKey& key() const { return other; }
  void keepFirst(Slot first) { firstSlot = first; }
  Slot first() const { return firstSlot; }
};

// A table of cells whose records are to be followed by their new nodes: the layout of the
// refined table, and its records as the edge table walks them. Its slots are the refined
// table's ids, counted from `base`.
class CellRun {
 public:
  CellRun(const IdTable& table, std::vector<CellKind> kinds, std::uint64_t base)
      : table_(table), kinds_(std::move(kinds)), base_(base) {
    offsets_.reserve(table.size() + 1);
    offsets_.push_back(0);
    for (const CellKind kind : kinds_) {
      const auto length =
          static_cast<std::size_t>(cellKind(kind).corners) + newNodesOf(kind).count();
      uniform_ = uniform_ && (offsets_.size() == 1 || length == refinedLength(0));
      offsets_.push_back(offsets_.back() + static_cast<std::int64_t>(length));
    }
  }

  std::size_t size() const { return table_.size(); }
  std::size_t newNodes(std::size_t r) const { return newNodesOf(kinds_[r]).count(); }
  std::uint64_t firstSlot(std::size_t r) const {
    return base_ + static_cast<std::uint64_t>(offsets_[r]) +
           static_cast<std::uint64_t>(cellKind(kinds_[r]).corners);
  }
  template <typename Visit>
  void forEachEdge(std::size_t r, Visit&& visit) const {
    const std::int32_t* const own = table_[r].data();
    const CellKindInfo& kind = cellKind(kinds_[r]);
    const int edges = newNodesOf(kinds_[r]).edges;
    for (int e = 0; e < edges; ++e) {
      const CellEdge& edge = kind.edges[static_cast<std::size_t>(e)];
      visit(own[edge.first], own[edge.second]);
    }
  }
  // visit(slot, corners) for each quadrangle whose centre the record gets, its corners in the
  // face's order.
  template <typename Visit>
  void forEachQuadrangle(std::size_t r, Visit&& visit) const {
    const std::int32_t* const own = table_[r].data();
    const CellKindInfo& kind = cellKind(kinds_[r]);
    const NewNodes& plan = newNodesOf(kinds_[r]);
    std::uint64_t slot = firstSlot(r) + static_cast<std::uint64_t>(plan.edges);
    for (int q = 0; q < plan.quadrangles; ++q) {
      const CellFace& face = kind.faces[plan.faces[static_cast<std::size_t>(q)]];
      const std::array<std::int32_t, 4> corners{own[face.corners[0]], own[face.corners[1]],
                                                own[face.corners[2]], own[face.corners[3]]};
      visit(slot++, corners);
    }
  }
  // The slot of the record's body centre, if it gets one.
  std::optional<std::uint64_t> bodySlot(std::size_t r) const {
    if (!newNodesOf(kinds_[r]).body) return std::nullopt;
    return firstSlot(r) + newNodes(r) - 1;
  }
  Span<std::int32_t> corners(std::size_t r) const {
    return {table_[r].data(), static_cast<std::size_t>(cellKind(kinds_[r]).corners)};
  }

  std::uint64_t base() const { return base_; }
  std::size_t refinedIds() const { return static_cast<std::size_t>(offsets_.back()); }
  void copyCorners(std::size_t r, std::int32_t* refined) const {
    const Span<std::int32_t> own = corners(r);
    std::copy(own.begin(), own.end(), refined + offsets_[r]);
  }
  // A table without records keeps its width.
  IdTable refinedTable(std::vector<std::int32_t> ids) {
    if (table_.empty()) return IdTable(table_.width());
    const auto width = static_cast<std::int32_t>(refinedLength(0));
    return records::gatheredTable(std::move(ids), std::move(offsets_), !uniform_, width,
                                  table_.size());
  }

 private:
  std::size_t refinedLength(std::size_t r) const {
    return static_cast<std::size_t>(offsets_[r + 1] - offsets_[r]);
  }

  const IdTable& table_;
  std::vector<CellKind> kinds_;
  std::uint64_t base_;
  bool uniform_ = true;
  std::vector<std::int64_t> offsets_;
};

// A new node at the mean of `count` corners, summed in their order.
void placeCentre(Mesh& mesh, std::int32_t id, const std::int32_t* corners, int count) {
  double sum[3] = {0, 0, 0};
  for (int c = 0; c < count; ++c) {
    const double* const p = mesh.point(static_cast<std::size_t>(corners[c]));
    for (int axis = 0; axis < 3; ++axis) sum[axis] += p[axis];
  }
  double* const point = mesh.coordinates.data() + 3 * static_cast<std::size_t>(id);
  for (int axis = 0; axis < 3; ++axis) point[axis] = sum[axis] / count;
}

template <typename Slot, std::size_t N>
void refineTables(Mesh& mesh, std::array<std::optional<CellRun>, N>& runs,
                  std::array<std::vector<std::int32_t>, N>& refined) {
  const auto slotAt = [&](std::uint64_t slot) -> std::int32_t& {
    std::size_t t = N - 1;
    while (slot < runs[t]->base()) --t;
    return refined[t][static_cast<std::size_t>(slot - runs[t]->base())];
  };
  const auto views = std::apply([](const auto&... run) { return std::tie(*run...); }, runs);
  const std::size_t nodeRows = mesh.summits.size();

  std::optional<NodeBuckets<edgetable::Entry<Slot>>> edges(
      edgetable::groupedEdges<Slot>(nodeRows, slotAt, views));
  std::optional<NodeBuckets<QuadrangleEntry<Slot>>> quadrangles(
      edgetable::groupedEntries<QuadrangleEntry<Slot>>(
          nodeRows, slotAt, views, [](const CellRun& run, std::size_t r, const auto& emit) {
            run.forEachQuadrangle(r, [&](std::uint64_t slot, std::array<std::int32_t, 4> key) {
              std::sort(key.begin(), key.end());
              emit(static_cast<std::uint32_t>(key[0]),
                   QuadrangleEntry<Slot>{
                       {static_cast<std::uint32_t>(key[1]), static_cast<std::uint32_t>(key[2]),
                        static_cast<std::uint32_t>(key[3])},
                       static_cast<Slot>(slot),
                       static_cast<Slot>(slot)});
            });
          }));
  // A body is its own: every body centre is a first meeting.
  edgetable::forEachRun(views, [&](const CellRun& run, std::size_t) {
    edgetable::forEachRecordChunk(run, [&](std::size_t begin, std::size_t end, std::size_t) {
      for (std::size_t r = begin; r < end; ++r) {
        if (const std::optional<std::uint64_t> slot = run.bodySlot(r))
          slotAt(*slot) = edgetable::kFirstMeeting;
      }
    });
  });
  const edgetable::FirstMeetings meetings(nodeRows, slotAt, views);
  edgetable::takeFirstIds(*edges, slotAt);
  edges.reset();
  edgetable::takeFirstIds(*quadrangles, slotAt);
  quadrangles.reset();

  // The node rows get exactly the room of the new nodes, which the numbering has counted.
  mesh.coordinates.reserve(3 * (nodeRows + meetings.count()));
  parallel::growWithPreparedRoom(mesh.coordinates, 3 * meetings.count());
  mesh.summits.reserve(nodeRows + meetings.count());
  parallel::growWithPreparedRoom(mesh.summits, meetings.count());
  meetings.forEachChunkFrom(
      views, [&](const CellRun& run, std::size_t begin, std::size_t end, std::int32_t id) {
        for (std::size_t r = begin; r < end; ++r) {
          std::uint64_t slot = run.firstSlot(r);
          run.forEachEdge(r, [&](std::int32_t a, std::int32_t b) {
            if (slotAt(slot++) != id) return;
            double* const point = mesh.coordinates.data() + 3 * static_cast<std::size_t>(id++);
            const double* const first = mesh.point(static_cast<std::size_t>(a));
            const double* const second = mesh.point(static_cast<std::size_t>(b));
            for (int axis = 0; axis < 3; ++axis)
              point[axis] = midpoints::middle(first[axis], second[axis]);
          });
          run.forEachQuadrangle(r, [&](std::uint64_t, const std::array<std::int32_t, 4>& corners) {
            if (slotAt(slot++) == id) placeCentre(mesh, id++, corners.data(), 4);
          });
          if (run.bodySlot(r)) {
            const Span<std::int32_t> corners = run.corners(r);
            placeCentre(mesh, id++, corners.data(), static_cast<int>(corners.size()));
          }
        }
      });
  for (std::size_t t = 0; t < N; ++t) {
    const CellRun& run = *runs[t];
    std::int32_t* const ids = refined[t].data();
    parallel::forEachChunk(run.size(), edgetable::kRecordGrain,
                           [&](std::size_t begin, std::size_t end, std::size_t) {
                             for (std::size_t r = begin; r < end; ++r) run.copyCorners(r, ids);
                           });
  }
}

// The tables of `dimensions`, refined together.
template <std::size_t N>
void refineCellTables(Mesh& mesh, const std::array<int, N>& dimensions) {
  std::array<std::optional<CellRun>, N> runs;
  std::array<std::vector<std::int32_t>, N> refined;
  std::uint64_t slots = 0;
  for (std::size_t t = 0; t < N; ++t) {
    // Every table's kinds before anything changes.
    runs[t].emplace(mesh.cells(dimensions[t]), recordKinds(mesh, dimensions[t]), slots);
    parallel::growWithPreparedRoom(refined[t], runs[t]->refinedIds());
    slots += refined[t].size();
  }
  // Entries of 8-byte slots only where the slots need them: the entries are the largest part.
  if (slots <= std::numeric_limits<std::uint32_t>::max())
    refineTables<std::uint32_t>(mesh, runs, refined);
  else
    refineTables<std::uint64_t>(mesh, runs, refined);
  for (std::size_t t = 0; t < N; ++t)
    mesh.cells(dimensions[t]) = runs[t]->refinedTable(std::move(refined[t]));
}

}  // namespace

void refineCells(Mesh& mesh, bool lines) {
  if (lines) {
    refineCellTables<3>(mesh, {3, 2, 1});
    return;
  }
  refineCellTables<2>(mesh, {3, 2});
}

}  // namespace meshprobe
