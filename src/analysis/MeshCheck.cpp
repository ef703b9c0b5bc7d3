#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "analysis/UnusedNodes.h"
#include "mesh/ElementGeometry.h"
#include "mesh/NodeBuckets.h"
#include "mesh/RecordViews.h"
#include "meshprobe/CellKinds.h"
#include "meshprobe/Inspection.h"
#include "meshprobe/MeshOperations.h"
#include "parallel/Parallel.h"
#include "parallel/ProgressReport.h"

namespace meshprobe {

namespace {

// A record of no kind (the store's records of odd lengths) is looked at as the kind its first
// ids make: a tetrahedron of its first four, a triangle of its first three, as the store does.
const CellKindInfo& shapeOf(const Mesh& mesh, int dimension, std::size_t record) {
  const std::optional<CellKind> kind = recordKind(mesh, dimension, record);
  if (kind) return cellKind(*kind);
  const Span<std::int32_t> ids = mesh.cells(dimension)[record];
  if (dimension == 3)
    return cellKind(ids.size() >= 10 ? CellKind::Tetrahedron10 : CellKind::Tetrahedron);
  return cellKind(ids.size() >= 6 ? CellKind::Triangle6 : CellKind::Triangle);
}

// The kinds of a table's records, told once for a table of one width: the element tables of
// files, of millions of records, are.
class Shapes {
 public:
  Shapes(const Mesh& mesh, int dimension) : mesh_(mesh), dimension_(dimension) {
    const IdTable& table = mesh.cells(dimension);
    // A boundary table of four ids may hold NEU's padded triangles beside quadrangles.
    const bool uniform = table.uniform() && !(dimension == 2 && table.width() == 4);
    if (uniform && !table.empty()) only_ = &shapeOf(mesh, dimension, 0);
  }
  const CellKindInfo& operator[](std::size_t record) const {
    return only_ != nullptr ? *only_ : shapeOf(mesh_, dimension_, record);
  }

 private:
  const Mesh& mesh_;
  int dimension_;
  const CellKindInfo* only_ = nullptr;
};

// What check() knows of an element after looking at its own ids.
enum class Standing : std::uint8_t { Excluded, Positive, Negative, Zero };

// Up to eight corners (a hexahedron's), sorted.
struct SortedCorners {
  std::array<std::uint32_t, 8> ids{};
  std::size_t size = 0;
  bool operator==(const SortedCorners& other) const {
    return size == other.size && std::equal(ids.begin(), ids.begin() + size, other.ids.begin());
  }
};

SortedCorners sortedCorners(const std::int32_t* ids, std::size_t size) {
  SortedCorners sorted;
  sorted.size = size;
  for (std::size_t i = 0; i < size; ++i) sorted.ids[i] = static_cast<std::uint32_t>(ids[i]);
  // Insertion sort: a few ids, where std::sort's set-up costs more than the sorting.
  for (std::size_t i = 1; i < size; ++i) {
    for (std::size_t j = i; j > 0 && sorted.ids[j - 1] > sorted.ids[j]; --j)
      std::swap(sorted.ids[j - 1], sorted.ids[j]);
  }
  return sorted;
}

// Whether a record of `corners` corners can take part in the faces; with the fault of one that
// cannot (too few ids, an id that is no node, a corner named twice) counted.
bool takesPart(const Mesh& mesh, Span<std::int32_t> ids, std::size_t corners, MeshCheck& result) {
  if (ids.size() < corners) {
    ++result.tooFewNodeIds;
    return false;
  }
  const bool undefined =
      std::any_of(ids.begin(), ids.end(), [&mesh](std::int32_t id) { return !isNodeId(mesh, id); });
  if (undefined) {
    ++result.undefinedNodeIds;
    return false;
  }
  const SortedCorners sorted = sortedCorners(ids.data(), corners);
  if (std::adjacent_find(sorted.ids.begin(), sorted.ids.begin() + corners) !=
      sorted.ids.begin() + corners) {
    ++result.repeatedNodeIds;
    return false;
  }
  return true;
}

geometry::Point pointOf(const Mesh& mesh, std::int32_t id) {
  const double* p = mesh.point(static_cast<std::size_t>(id));
  return {p[0], p[1], p[2]};
}

Standing orientationOf(const Mesh& mesh, std::size_t element, const CellKindInfo& kind) {
  const std::int32_t* ids = mesh.elements[element].data();
  // Tetrahedra, nearly every element of most meshes, without the general cell's integration.
  const double volume =
      kind.linear == CellKind::Tetrahedron
          ? geometry::rightHandVolume(pointOf(mesh, ids[0]), pointOf(mesh, ids[1]),
                                      pointOf(mesh, ids[2]), pointOf(mesh, ids[3]))
          : rightHandVolume(mesh, element);
  if (volume > 0) return Standing::Positive;
  return volume < 0 ? Standing::Negative : Standing::Zero;
}

// Records per chunk of the parallel passes: enough work per chunk to outweigh handing it out,
// and chunks that depend on the mesh alone.
constexpr std::size_t kRecordGrain = 1 << 14;
constexpr std::size_t kBucketGrain = 1 << 12;

// Adds the counts of `part` (what one chunk found) to `total`.
void addCounts(MeshCheck& total, const MeshCheck& part) {
  total.interiorFaces += part.interiorFaces;
  total.openFaces += part.openFaces;
  total.positiveElements += part.positiveElements;
  total.negativeElements += part.negativeElements;
  total.oversharedFaces += part.oversharedFaces;
  total.undefinedNodeIds += part.undefinedNodeIds;
  total.repeatedNodeIds += part.repeatedNodeIds;
  total.tooFewNodeIds += part.tooFewNodeIds;
  total.duplicateElements += part.duplicateElements;
  total.zeroVolumeElements += part.zeroVolumeElements;
  total.boundaryElementsOnNoFace += part.boundaryElementsOnNoFace;
  total.nonconformingFaces += part.nonconformingFaces;
  total.mismatchedMidpoints += part.mismatchedMidpoints;
  total.misplacedMidpoints += part.misplacedMidpoints;
  total.uncoveredOpenFaces += part.uncoveredOpenFaces;
  total.interfaceFaces += part.interfaceFaces;
  total.interiorBoundaryElements += part.interiorBoundaryElements;
}

// Runs count(begin, end, counts) over chunks of `items` in parallel and adds what each found to
// `result`, telling `report` (if any) of each chunk done.
template <typename Count>
void countInChunks(std::size_t items, std::size_t grain, MeshCheck& result, const Count& count,
                   parallel::ProgressReport* report = nullptr) {
  result = parallel::reduceChunks(
      items, grain, std::move(result),
      [&](std::size_t begin, std::size_t end, std::size_t) {
        MeshCheck counts;
        count(begin, end, counts);
        if (report != nullptr) report->add(end - begin);
        return counts;
      },
      [](MeshCheck total, const MeshCheck& part) {
        addCounts(total, part);
        return total;
      });
}

std::vector<Standing> standElements(const Mesh& mesh, MeshCheck& result,
                                    parallel::ProgressReport& report) {
  std::vector<Standing> standing(mesh.elements.size(), Standing::Excluded);
  const Shapes shapes(mesh, 3);
  countInChunks(
      mesh.elements.size(), kRecordGrain, result,
      [&](std::size_t begin, std::size_t end, MeshCheck& counts) {
        for (std::size_t element = begin; element < end; ++element) {
          const CellKindInfo& kind = shapes[element];
          if (takesPart(mesh, mesh.elements[element], static_cast<std::size_t>(kind.corners),
                        counts))
            standing[element] = orientationOf(mesh, element, kind);
        }
      },
      &report);
  return standing;
}

std::vector<std::uint8_t> standBoundary(const Mesh& mesh, MeshCheck& result) {
  std::vector<std::uint8_t> standing(mesh.boundary.size(), 0);
  const Shapes shapes(mesh, 2);
  countInChunks(mesh.boundary.size(), kRecordGrain, result,
                [&](std::size_t begin, std::size_t end, MeshCheck& counts) {
                  for (std::size_t record = begin; record < end; ++record) {
                    const auto corners = static_cast<std::size_t>(shapes[record].corners);
                    standing[record] = takesPart(mesh, mesh.boundary[record], corners, counts);
                  }
                });
  return standing;
}

// One face of one record, in the bucket of its smallest corner: its other corners (d is 0 for a
// triangle), a key of the element's corners beyond the face (for a tetrahedron the corner left
// out; for other kinds a hash of its kind and corners) or kBoundary, and the owner (an
// element's index times 8 plus the face's number in its kind, or a boundary record's index).
// Sorted, the entries of a face are adjacent, its elements first, and elements that may repeat
// each other's corners are adjacent too. A mesh of tetrahedra and triangles has no fourth
// corner to keep: its entries are a fifth smaller.
template <bool Quadrangles>
struct FaceEntry;

template <>
struct FaceEntry<true> {
  std::uint32_t b;
  std::uint32_t c;
  std::uint32_t d;
  std::uint32_t rest;
  std::uint32_t owner;
  static FaceEntry of(std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t rest,
                      std::uint32_t owner) {
    return {b, c, d, rest, owner};
  }
  std::uint32_t fourth() const { return d; }
};

template <>
struct FaceEntry<false> {
  std::uint32_t b;
  std::uint32_t c;
  std::uint32_t rest;
  std::uint32_t owner;
  static FaceEntry of(std::uint32_t b, std::uint32_t c, std::uint32_t, std::uint32_t rest,
                      std::uint32_t owner) {
    return {b, c, rest, owner};
  }
  std::uint32_t fourth() const { return 0; }
};

constexpr std::uint32_t kBoundary = 0xFFFFFFFFu;
constexpr std::uint32_t kFacesPerElement = 8;

template <bool Quadrangles>
bool operator<(const FaceEntry<Quadrangles>& x, const FaceEntry<Quadrangles>& y) {
  if (x.b != y.b) return x.b < y.b;
  if (x.c != y.c) return x.c < y.c;
  if (x.fourth() != y.fourth()) return x.fourth() < y.fourth();
  if (x.rest != y.rest) return x.rest < y.rest;
  return x.owner < y.owner;
}
template <typename Entry>
bool sameFace(const Entry& x, const Entry& y) {
  return x.b == y.b && x.c == y.c && x.fourth() == y.fourth();
}

// Whether every face of the mesh's records is a triangle: tetrahedra and triangles, told by
// their tables' widths.
bool onlyTriangles(const Mesh& mesh) {
  const auto oneKind = [&](int dimension, CellKind linear) {
    const IdTable& table = mesh.cells(dimension);
    return table.uniform() && (table.empty() || shapeOf(mesh, dimension, 0).linear == linear);
  };
  // NEU's padded triangles share a width of four ids with quadrangles.
  return oneKind(3, CellKind::Tetrahedron) && oneKind(2, CellKind::Triangle) &&
         mesh.boundary.width() != 4;
}

std::uint32_t hashOf(CellKind kind, const SortedCorners& corners) {
  std::uint64_t hash = static_cast<std::uint64_t>(kind) + 1;
  for (std::size_t i = 0; i < corners.size; ++i)
    hash = (hash ^ corners.ids[i]) * 0x9E3779B97F4A7C15ull;
  // Never the boundary's mark.
  return std::min(static_cast<std::uint32_t>(hash >> 32), kBoundary - 1);
}

// The corners of face `face` of a record, in the kind's order (around the face).
std::array<std::uint32_t, 4> faceCorners(const std::int32_t* ids, const CellFace& face) {
  std::array<std::uint32_t, 4> corners{};
  for (std::size_t k = 0; k < face.size; ++k)
    corners[k] = static_cast<std::uint32_t>(ids[face.corners[k]]);
  return corners;
}

// Calls visit(smallest corner, entry) for `corners` (3 or 4 of them).
template <typename Entry, typename Visit>
void visitFace(std::array<std::uint32_t, 4> corners, std::size_t size, std::uint32_t rest,
               std::uint32_t owner, Visit& visit) {
  for (std::size_t i = 1; i < size; ++i) {
    for (std::size_t j = i; j > 0 && corners[j - 1] > corners[j]; --j)
      std::swap(corners[j - 1], corners[j]);
  }
  visit(corners[0], Entry::of(corners[1], corners[2], size == 4 ? corners[3] : 0, rest, owner));
}

// The records that take part in the faces: the elements, then the boundary elements.
struct Standings {
  const std::vector<Standing>& elements;
  const std::vector<std::uint8_t>& boundary;
  std::size_t size() const { return elements.size() + boundary.size(); }
};

// Calls visit(smallest corner, entry) for every face of the records [begin, end) of
// `standings` that take part.
template <typename Entry, typename Visit>
void visitFaces(const Mesh& mesh, const Standings& standings, std::size_t begin, std::size_t end,
                Visit& visit) {
  const std::size_t elements = standings.elements.size();
  const Shapes elementShapes(mesh, 3);
  for (std::size_t element = begin; element < std::min(end, elements); ++element) {
    if (standings.elements[element] == Standing::Excluded) continue;
    const std::int32_t* ids = mesh.elements[element].data();
    const CellKindInfo& kind = elementShapes[element];
    const bool tetrahedron = kind.linear == CellKind::Tetrahedron;
    const std::uint32_t rest =
        tetrahedron
            ? 0
            : hashOf(kind.linear, sortedCorners(ids, static_cast<std::size_t>(kind.corners)));
    for (std::size_t f = 0; f < kind.faces.size(); ++f) {
      const CellFace& face = kind.faces[f];
      // A tetrahedron's face leaves out the one corner that is not on it.
      const std::uint32_t leftOut =
          tetrahedron ? static_cast<std::uint32_t>(
                            ids[6 - face.corners[0] - face.corners[1] - face.corners[2]])
                      : rest;
      visitFace<Entry>(faceCorners(ids, face), face.size, leftOut,
                       static_cast<std::uint32_t>(element * kFacesPerElement + f), visit);
    }
  }
  const Shapes boundaryShapes(mesh, 2);
  for (std::size_t record = std::max(begin, elements) - elements; record + elements < end;
       ++record) {
    if (!standings.boundary[record]) continue;
    const CellKindInfo& kind = boundaryShapes[record];
    visitFace<Entry>(faceCorners(mesh.boundary[record].data(), kind.faces[0]), kind.faces[0].size,
                     kBoundary, static_cast<std::uint32_t>(record), visit);
  }
}

// Whether two elements whose faces share an entry key have the same corners.
bool sameCorners(const Mesh& mesh, std::uint32_t first, std::uint32_t second) {
  const CellKindInfo& a = shapeOf(mesh, 3, first);
  const CellKindInfo& b = shapeOf(mesh, 3, second);
  if (a.linear != b.linear) return false;
  const auto corners = static_cast<std::size_t>(a.corners);
  return sortedCorners(mesh.elements[first].data(), corners) ==
         sortedCorners(mesh.elements[second].data(), corners);
}

// A mark per element that the buckets of several threads may set at once.
using Marks = std::vector<std::atomic<std::uint8_t>>;

// What the judging of a chunk of buckets finds: the counts, the owners of its open quadrangles,
// and whether it marked an element as a duplicate.
struct FaceFindings {
  MeshCheck counts;
  std::vector<std::uint32_t> openQuadrangles;
  bool marked = false;
};

template <typename Entry>
class FaceJudge {
 public:
  FaceJudge(const Mesh& mesh, NodeBuckets<Entry>& faces, parallel::ProgressReport& report)
      : mesh_(mesh), faces_(faces), report_(report), duplicate_(mesh.elements.size()) {}

  // Sorts every bucket and judges its faces, in parallel. A duplicate element (one that repeats
  // the corners of an earlier one) is marked in the bucket of its smallest corner, and its faces
  // are left out of every bucket: a mesh with duplicates, a broken one, has its buckets judged a
  // second time, once every mark is known.
  FaceFindings judgeAll() {
    FaceFindings findings = judgeChunks(true);
    if (findings.marked) findings = judgeChunks(false);
    for (const std::uint32_t owner : findings.openQuadrangles) {
      if (isSplit(owner)) ++findings.counts.nonconformingFaces;
    }
    return findings;
  }

  bool duplicate(std::size_t element) const {
    return duplicate_[element].load(std::memory_order_relaxed) != 0;
  }

 private:
  FaceFindings judgeChunks(bool sortAndMark) {
    return parallel::reduceChunks(
        faces_.buckets(), kBucketGrain, FaceFindings{},
        [&](std::size_t begin, std::size_t end, std::size_t) {
          FaceFindings findings;
          for (std::size_t node = begin; node < end; ++node) {
            if (sortAndMark) faces_.sort(node);
            judge(node, sortAndMark, findings);
          }
          if (sortAndMark)
            report_.add(parallel::ProgressReport::shareOf(begin, end, faces_.buckets(),
                                                          mesh_.elements.size()));
          return findings;
        },
        [](FaceFindings total, const FaceFindings& part) {
          addCounts(total.counts, part.counts);
          total.openQuadrangles.insert(total.openQuadrangles.end(), part.openQuadrangles.begin(),
                                       part.openQuadrangles.end());
          total.marked |= part.marked;
          return total;
        });
  }

  void judge(std::size_t node, bool mark, FaceFindings& findings) {
    Entry* first = faces_.begin(node);
    Entry* const last = faces_.end(node);
    while (first != last) {
      Entry* end = first;
      while (end != last && sameFace(*end, *first)) ++end;
      if (mark) findings.marked |= markDuplicates(first, end);
      judgeFace(first, end, findings);
      first = end;
    }
  }

  // Marks, of several elements with the same corners, all but the first in element order.
  bool markDuplicates(Entry* first, Entry* end) {
    bool marked = false;
    for (Entry* entry = first + 1; entry < end; ++entry) {
      const Entry& before = *(entry - 1);
      if (entry->rest == kBoundary || entry->rest != before.rest) continue;
      const std::uint32_t element = entry->owner / kFacesPerElement;
      for (Entry* earlier = first; earlier < entry; ++earlier) {
        if (earlier->rest == entry->rest &&
            sameCorners(mesh_, earlier->owner / kFacesPerElement, element)) {
          duplicate_[element].store(1, std::memory_order_relaxed);
          marked = true;
          break;
        }
      }
    }
    return marked;
  }

  void judgeFace(const Entry* first, const Entry* end, FaceFindings& findings) const {
    MeshCheck& counts = findings.counts;
    std::int64_t elements = 0;
    std::int64_t boundary = 0;
    std::int32_t firstMaterial = 0;
    bool twoMaterials = false;
    std::uint32_t owner = 0;
    for (const Entry* entry = first; entry < end; ++entry) {
      if (entry->rest == kBoundary) {
        ++boundary;
        continue;
      }
      const std::uint32_t element = entry->owner / kFacesPerElement;
      if (duplicate(element)) continue;
      if (elements == 0) {
        firstMaterial = mesh_.materials[element];
        owner = entry->owner;
      }
      twoMaterials |= mesh_.materials[element] != firstMaterial;
      ++elements;
    }
    if (elements == 0) {
      counts.boundaryElementsOnNoFace += boundary;
    } else if (elements == 1) {
      ++counts.openFaces;
      if (boundary == 0) ++counts.uncoveredOpenFaces;
      if (first->fourth() != 0) findings.openQuadrangles.push_back(owner);
    } else if (elements == 2) {
      ++counts.interiorFaces;
      if (boundary > 0 && twoMaterials) ++counts.interfaceFaces;
      if (!twoMaterials) counts.interiorBoundaryElements += boundary;
    } else {
      ++counts.oversharedFaces;
    }
  }

  // Whether the quadrangular face `owner` meets two triangular faces of elements that split it
  // along one of its diagonals: cells that do not conform (a hexahedron against tetrahedra).
  bool isSplit(std::uint32_t owner) const {
    const std::uint32_t element = owner / kFacesPerElement;
    const CellFace& face = shapeOf(mesh_, 3, element).faces[owner % kFacesPerElement];
    const auto q = faceCorners(mesh_.elements[element].data(), face);
    return (hasTriangle(q[0], q[1], q[2]) && hasTriangle(q[0], q[2], q[3])) ||
           (hasTriangle(q[1], q[2], q[3]) && hasTriangle(q[1], q[3], q[0]));
  }

  // Whether some element has the triangular face x y z, once every bucket is sorted.
  bool hasTriangle(std::uint32_t x, std::uint32_t y, std::uint32_t z) const {
    std::array<std::uint32_t, 3> corners = {x, y, z};
    std::sort(corners.begin(), corners.end());
    const Entry key = Entry::of(corners[1], corners[2], 0, 0, 0);
    const Entry* const last = faces_.end(corners[0]);
    const Entry* const begin = faces_.begin(corners[0]);
    const Entry* found = std::lower_bound(begin, last, key);
    return found != last && sameFace(*found, key) && found->rest != kBoundary;
  }

  const Mesh& mesh_;
  NodeBuckets<Entry>& faces_;
  parallel::ProgressReport& report_;
  Marks duplicate_;
};

// Judges the faces of entries of type `Entry`, and counts the elements by orientation, the
// duplicates apart.
template <typename Entry>
void checkFacesOf(const Mesh& mesh, const Standings& standings, bool rightHandRule,
                  MeshCheck& result, parallel::ProgressReport& report) {
  NodeBuckets<Entry> faces(mesh.nodeCount(), standings.size(), kRecordGrain,
                           [&](std::size_t begin, std::size_t end, auto emit) {
                             visitFaces<Entry>(mesh, standings, begin, end, emit);
                           });
  FaceJudge<Entry> judge(mesh, faces, report);
  addCounts(result, judge.judgeAll().counts);
  countInChunks(
      standings.elements.size(), kRecordGrain, result,
      [&](std::size_t begin, std::size_t end, MeshCheck& counts) {
        for (std::size_t element = begin; element < end; ++element) {
          if (judge.duplicate(element)) {
            ++counts.duplicateElements;
            continue;
          }
          const Standing standing = standings.elements[element];
          counts.positiveElements += standing == Standing::Positive;
          counts.negativeElements += standing == Standing::Negative;
          counts.zeroVolumeElements += standing == Standing::Zero;
        }
      },
      &report);
  // The rest of the mesh sets the orientation: the fewer of the two signs are the inverted ones.
  result.invertedElements = rightHandRule
                                ? result.negativeElements
                                : std::min(result.positiveElements, result.negativeElements);
}

void checkFaces(const Mesh& mesh, const Standings& standings, bool rightHandRule, MeshCheck& result,
                parallel::ProgressReport& report) {
  if (mesh.elements.size() > std::numeric_limits<std::uint32_t>::max() / kFacesPerElement)
    throw std::length_error("check takes at most 536,870,911 elements");
  if (onlyTriangles(mesh)) {
    checkFacesOf<FaceEntry<false>>(mesh, standings, rightHandRule, result, report);
    return;
  }
  checkFacesOf<FaceEntry<true>>(mesh, standings, rightHandRule, result, report);
}

// The midpoints of the quadratic records [begin, end) of a table: one entry per edge of a
// record, (other end, midpoint) in the bucket of the smaller end.
template <typename TakesPart, typename Visit>
void visitMidpoints(const Mesh& mesh, int dimension, std::size_t begin, std::size_t end,
                    TakesPart takesPart, Visit& visit) {
  const IdTable& table = mesh.cells(dimension);
  const Shapes shapes(mesh, dimension);
  for (std::size_t record = begin; record < end; ++record) {
    const CellKindInfo& kind = shapes[record];
    const Span<std::int32_t> ids = table[record];
    const std::size_t midpoints = static_cast<std::size_t>(kind.corners) + kind.edges.size();
    if (kind.order < 2 || !takesPart(record) || ids.size() < midpoints) continue;
    for (std::size_t edge = 0; edge < kind.edges.size(); ++edge) {
      auto a = static_cast<std::uint32_t>(ids[kind.edges[edge].first]);
      auto b = static_cast<std::uint32_t>(ids[kind.edges[edge].second]);
      if (a > b) std::swap(a, b);
      const auto midpoint =
          static_cast<std::uint32_t>(ids[static_cast<std::size_t>(kind.corners) + edge]);
      visit(a, (static_cast<std::uint64_t>(b) << 32) | midpoint);
    }
  }
}

// Whether the node `midpoint` can stand for the middle of the edge a b: finite, and no farther
// from the middle than the edge is long.
bool inPlace(const Mesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t midpoint) {
  const double* p = mesh.point(a);
  const double* q = mesh.point(b);
  const double* m = mesh.point(midpoint);
  double offset = 0;
  double length = 0;
  for (int axis = 0; axis < 3; ++axis) {
    if (!std::isfinite(m[axis])) return false;
    const double away = m[axis] - (p[axis] + q[axis]) / 2;
    offset += away * away;
    length += (q[axis] - p[axis]) * (q[axis] - p[axis]);
  }
  return offset <= length;
}

// Judges the edges of one bucket: its entries by edge, then by midpoint, each distinct midpoint
// once.
void judgeEdges(const Mesh& mesh, NodeBuckets<std::uint64_t>& edges, std::size_t node,
                MeshCheck& counts) {
  edges.sort(node);
  const std::uint64_t* const last = edges.end(node);
  for (const std::uint64_t* entry = edges.begin(node); entry != last;) {
    const std::uint64_t* end = entry;
    std::int64_t midpoints = 0;
    for (; end != last && (*end >> 32) == (*entry >> 32); ++end) {
      if (end != entry && *end == *(end - 1)) continue;
      ++midpoints;
      if (!inPlace(mesh, static_cast<std::uint32_t>(node), static_cast<std::uint32_t>(*end >> 32),
                   static_cast<std::uint32_t>(*end)))
        ++counts.misplacedMidpoints;
    }
    if (midpoints > 1) ++counts.mismatchedMidpoints;
    entry = end;
  }
}

void checkMidpoints(const Mesh& mesh, const Standings& standings, MeshCheck& result) {
  const std::size_t elements = standings.elements.size();
  NodeBuckets<std::uint64_t> edges(
      mesh.nodeCount(), standings.size(), kRecordGrain,
      [&](std::size_t begin, std::size_t end, auto visit) {
        visitMidpoints(
            mesh, 3, begin, std::min(end, elements),
            [&](std::size_t k) { return standings.elements[k] != Standing::Excluded; }, visit);
        visitMidpoints(
            mesh, 2, std::max(begin, elements) - elements, std::max(end, elements) - elements,
            [&](std::size_t k) { return standings.boundary[k] != 0; }, visit);
      });
  countInChunks(edges.buckets(), kBucketGrain, result,
                [&](std::size_t begin, std::size_t end, MeshCheck& counts) {
                  for (std::size_t node = begin; node < end; ++node)
                    judgeEdges(mesh, edges, node, counts);
                });
}

bool hasQuadraticRecords(const Mesh& mesh) {
  for (const int dimension : {3, 2}) {
    const IdTable& table = mesh.cells(dimension);
    const std::size_t records =
        table.uniform() ? std::min<std::size_t>(table.size(), 1) : table.size();
    for (std::size_t k = 0; k < records; ++k) {
      if (shapeOf(mesh, dimension, k).order >= 2) return true;
    }
  }
  return false;
}

}  // namespace

std::string MeshCheck::orientation() const {
  if (positiveElements > 0 && negativeElements > 0) return "mixed";
  if (negativeElements > 0) return "negative";
  return positiveElements > 0 ? "positive" : "none";
}

std::int64_t MeshCheck::faults() const {
  return oversharedFaces + undefinedNodeIds + repeatedNodeIds + tooFewNodeIds + duplicateElements +
         zeroVolumeElements + invertedElements + boundaryElementsOnNoFace + nonconformingFaces +
         mismatchedMidpoints + misplacedMidpoints + (emptyMesh() ? 1 : 0);
}

std::int64_t MeshCheck::notes() const {
  return uncoveredOpenFaces + interfaceFaces + interiorBoundaryElements + unusedNodes;
}

bool MeshCheck::valid() const {
  return faults() == 0 && (!strict || notes() == 0);
}

MeshCheck check(const Mesh& mesh, const CheckOptions& options) {
  records::checkedNodeRows(mesh);
  records::checkedElements(mesh);
  records::checkedBoundary(mesh);
  MeshCheck result;
  result.strict = options.strict;
  result.rightHandRule = options.rightHandRule;
  result.elements = static_cast<std::int64_t>(mesh.elements.size());
  parallel::ProgressReport report(options.progress, 3 * mesh.elements.size());
  const std::vector<Standing> elements = standElements(mesh, result, report);
  const std::vector<std::uint8_t> boundary = standBoundary(mesh, result);
  const Standings standings{elements, boundary};
  checkFaces(mesh, standings, options.rightHandRule, result, report);
  if (hasQuadraticRecords(mesh)) checkMidpoints(mesh, standings, result);
  result.unusedNodes = unusedNodeCount(mesh);
  report.finish();
  return result;
}

}  // namespace meshprobe
