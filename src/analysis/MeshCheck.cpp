#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "analysis/NodeBuckets.h"
#include "analysis/UnusedNodes.h"
#include "mesh/ElementGeometry.h"
#include "mesh/RecordViews.h"
#include "meshprobe/HeldCells.h"
#include "meshprobe/Inspection.h"

namespace meshprobe {

namespace {

// The corners of a tetrahedron and of a triangle: the first ids of a record, midpoints after.
constexpr std::size_t kElementCorners = 4;
constexpr std::size_t kBoundaryCorners = 3;

// The faces of a tetrahedron as three corners and the corner left out.
constexpr int kTetrahedronFaces[4][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 3, 1}, {1, 2, 3, 0}};

// The edges whose midpoints follow the corners of a quadratic record, in that order.
constexpr int kTetrahedronEdges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
constexpr int kTriangleEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
constexpr std::size_t kQuadraticElementIds = 4 + 6;
constexpr std::size_t kQuadraticBoundaryIds = 3 + 3;

// What check() knows of an element after looking at its own ids.
enum class Standing : std::uint8_t { Excluded, Positive, Negative, Zero };

template <std::size_t N>
using Corners = std::array<std::uint32_t, N>;

template <std::size_t N>
Corners<N> sortedCorners(const std::int32_t* ids) {
  Corners<N> key;
  for (std::size_t i = 0; i < N; ++i) key[i] = static_cast<std::uint32_t>(ids[i]);
  // Insertion sort: three or four ids, where std::sort's set-up costs more than the sorting.
  for (std::size_t i = 1; i < N; ++i) {
    for (std::size_t j = i; j > 0 && key[j - 1] > key[j]; --j) std::swap(key[j - 1], key[j]);
  }
  return key;
}

// Whether a record can take part in the faces; with the fault of one that cannot (too few ids,
// an id that is no node, a corner named twice) counted.
template <std::size_t N>
bool takesPart(const Mesh& mesh, Span<std::int32_t> ids, MeshCheck& result) {
  if (ids.size() < N) {
    ++result.tooFewNodeIds;
    return false;
  }
  const bool undefined =
      std::any_of(ids.begin(), ids.end(), [&mesh](std::int32_t id) { return !isNodeId(mesh, id); });
  if (undefined) {
    ++result.undefinedNodeIds;
    return false;
  }
  const Corners<N> corners = sortedCorners<N>(ids.data());
  if (std::adjacent_find(corners.begin(), corners.end()) != corners.end()) {
    ++result.repeatedNodeIds;
    return false;
  }
  return true;
}

geometry::Point pointOf(const Mesh& mesh, std::int32_t id) {
  const double* p = mesh.point(static_cast<std::size_t>(id));
  return {p[0], p[1], p[2]};
}

Standing orientationOf(const Mesh& mesh, const std::int32_t* ids) {
  const double volume = geometry::rightHandVolume(pointOf(mesh, ids[0]), pointOf(mesh, ids[1]),
                                                  pointOf(mesh, ids[2]), pointOf(mesh, ids[3]));
  if (volume > 0) return Standing::Positive;
  return volume < 0 ? Standing::Negative : Standing::Zero;
}

std::vector<Standing> standElements(const Mesh& mesh, MeshCheck& result) {
  std::vector<Standing> standing(mesh.elements.size(), Standing::Excluded);
  for (std::size_t element = 0; element < mesh.elements.size(); ++element) {
    const Span<std::int32_t> ids = mesh.elements[element];
    if (takesPart<kElementCorners>(mesh, ids, result))
      standing[element] = orientationOf(mesh, ids.data());
  }
  return standing;
}

std::vector<bool> standBoundary(const Mesh& mesh, MeshCheck& result) {
  std::vector<bool> standing(mesh.boundary.size(), false);
  for (std::size_t record = 0; record < mesh.boundary.size(); ++record)
    standing[record] = takesPart<kBoundaryCorners>(mesh, mesh.boundary[record], result);
  return standing;
}

// One face of one record, in the bucket of its smallest corner: the other two corners, and
// (elements) the corner left out and the element, or (boundary elements) kBoundary and the
// record. Sorted, the entries of a face are adjacent, its elements first, and two elements with
// the same corners are adjacent too, since they leave out the same corner.
struct FaceEntry {
  std::uint64_t face;
  std::uint64_t rest;
};
constexpr std::uint32_t kBoundary = 0xFFFFFFFFu;

bool operator<(const FaceEntry& a, const FaceEntry& b) {
  return a.face != b.face ? a.face < b.face : a.rest < b.rest;
}

std::uint64_t pair(std::uint32_t high, std::uint32_t low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}
std::uint32_t highOf(std::uint64_t value) {
  return static_cast<std::uint32_t>(value >> 32);
}
std::uint32_t lowOf(std::uint64_t value) {
  return static_cast<std::uint32_t>(value);
}

// Calls visit(smallest corner, entry) for every face of the records that take part.
template <typename Visit>
void forEachFace(const Mesh& mesh, const std::vector<Standing>& elements,
                 const std::vector<bool>& boundary, Visit visit) {
  for (std::size_t element = 0; element < mesh.elements.size(); ++element) {
    if (elements[element] == Standing::Excluded) continue;
    const std::int32_t* ids = mesh.elements[element].data();
    for (const auto& face : kTetrahedronFaces) {
      const std::int32_t corners[3] = {ids[face[0]], ids[face[1]], ids[face[2]]};
      const Corners<3> sorted = sortedCorners<3>(corners);
      visit(sorted[0],
            FaceEntry{pair(sorted[1], sorted[2]), pair(static_cast<std::uint32_t>(ids[face[3]]),
                                                       static_cast<std::uint32_t>(element))});
    }
  }
  for (std::size_t record = 0; record < mesh.boundary.size(); ++record) {
    if (!boundary[record]) continue;
    const Corners<3> sorted = sortedCorners<3>(mesh.boundary[record].data());
    visit(sorted[0], FaceEntry{pair(sorted[1], sorted[2]),
                               pair(kBoundary, static_cast<std::uint32_t>(record))});
  }
}

// Judges the faces of one bucket; marks each element that repeats the corners of an earlier one
// (its faces are left out, here and in the buckets after).
void judgeFaces(FaceEntry* first, FaceEntry* last, const std::vector<std::int32_t>& materials,
                std::vector<bool>& duplicate, MeshCheck& result) {
  while (first != last) {
    FaceEntry* end = first;
    while (end != last && end->face == first->face) ++end;
    for (FaceEntry* entry = first + 1; entry < end; ++entry) {
      const std::uint32_t leftOut = highOf(entry->rest);
      if (leftOut != kBoundary && leftOut == highOf((entry - 1)->rest))
        duplicate[lowOf(entry->rest)] = true;
    }
    std::int64_t elements = 0;
    std::int64_t boundary = 0;
    std::int32_t firstMaterial = 0;
    bool twoMaterials = false;
    for (FaceEntry* entry = first; entry < end; ++entry) {
      const std::uint32_t owner = lowOf(entry->rest);
      if (highOf(entry->rest) == kBoundary) {
        ++boundary;
        continue;
      }
      if (duplicate[owner]) continue;
      if (elements == 0) firstMaterial = materials[owner];
      twoMaterials |= materials[owner] != firstMaterial;
      ++elements;
    }
    if (elements == 0) {
      result.boundaryElementsOnNoFace += boundary;
    } else if (elements == 1) {
      ++result.openFaces;
      if (boundary == 0) ++result.uncoveredOpenFaces;
    } else if (elements == 2) {
      ++result.interiorFaces;
      if (boundary > 0 && twoMaterials) ++result.interfaceFaces;
      if (!twoMaterials) result.interiorBoundaryElements += boundary;
    } else {
      ++result.oversharedFaces;
    }
    first = end;
  }
}

std::vector<bool> checkFaces(const Mesh& mesh, const std::vector<Standing>& elements,
                             const std::vector<bool>& boundary, MeshCheck& result) {
  NodeBuckets<FaceEntry> faces(mesh.nodeCount());
  forEachFace(mesh, elements, boundary,
              [&faces](std::uint32_t node, const FaceEntry&) { faces.count(node); });
  faces.allocate();
  forEachFace(mesh, elements, boundary,
              [&faces](std::uint32_t node, const FaceEntry& entry) { faces.put(node, entry); });
  std::vector<bool> duplicate(mesh.elements.size(), false);
  for (std::size_t node = 0; node < faces.buckets(); ++node) {
    faces.sort(node);
    judgeFaces(faces.begin(node), faces.end(node), mesh.materials, duplicate, result);
  }
  return duplicate;
}

// The midpoints of quadratic records: one entry per edge of a record, (other end, midpoint) in
// the bucket of the smaller end.
template <std::size_t Corners, std::size_t Ids, std::size_t Edges, typename TakesPart,
          typename Visit>
void forEachMidpointOf(const IdTable& table, TakesPart takesPart, const int (&edges)[Edges][2],
                       Visit visit) {
  for (std::size_t record = 0; record < table.size(); ++record) {
    const Span<std::int32_t> ids = table[record];
    if (!takesPart(record) || ids.size() < Ids) continue;
    for (std::size_t edge = 0; edge < Edges; ++edge) {
      auto a = static_cast<std::uint32_t>(ids[edges[edge][0]]);
      auto b = static_cast<std::uint32_t>(ids[edges[edge][1]]);
      if (a > b) std::swap(a, b);
      visit(a, pair(b, static_cast<std::uint32_t>(ids[Corners + edge])));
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

void checkMidpoints(const Mesh& mesh, const std::vector<Standing>& elements,
                    const std::vector<bool>& boundary, MeshCheck& result) {
  NodeBuckets<std::uint64_t> edges(mesh.nodeCount());
  const auto eachMidpoint = [&](auto visit) {
    forEachMidpointOf<kElementCorners, kQuadraticElementIds>(
        mesh.elements, [&](std::size_t k) { return elements[k] != Standing::Excluded; },
        kTetrahedronEdges, visit);
    forEachMidpointOf<kBoundaryCorners, kQuadraticBoundaryIds>(
        mesh.boundary, [&](std::size_t k) { return boundary[k]; }, kTriangleEdges, visit);
  };
  eachMidpoint([&edges](std::uint32_t node, std::uint64_t) { edges.count(node); });
  edges.allocate();
  eachMidpoint([&edges](std::uint32_t node, std::uint64_t entry) { edges.put(node, entry); });
  for (std::size_t node = 0; node < edges.buckets(); ++node) {
    edges.sort(node);
    std::uint64_t* const first = edges.begin(node);
    std::uint64_t* const last = edges.end(node);
    for (std::uint64_t* entry = first; entry != last;) {
      // One edge: its entries by midpoint; each distinct midpoint once.
      std::uint64_t* end = entry;
      std::int64_t midpoints = 0;
      for (; end != last && highOf(*end) == highOf(*entry); ++end) {
        if (end != entry && *end == *(end - 1)) continue;
        ++midpoints;
        if (!inPlace(mesh, static_cast<std::uint32_t>(node), highOf(*end), lowOf(*end)))
          ++result.misplacedMidpoints;
      }
      if (midpoints > 1) ++result.mismatchedMidpoints;
      entry = end;
    }
  }
}

bool hasQuadraticRecords(const Mesh& mesh) {
  const auto longest = [](const IdTable& table) {
    if (table.uniform()) return table.empty() ? std::size_t{0} : table.length(0);
    std::size_t length = 0;
    for (std::size_t k = 0; k < table.size(); ++k) length = std::max(length, table.length(k));
    return length;
  };
  return longest(mesh.elements) >= kQuadraticElementIds ||
         longest(mesh.boundary) >= kQuadraticBoundaryIds;
}

void countOrientation(const std::vector<Standing>& standing, const std::vector<bool>& duplicate,
                      bool rightHandRule, MeshCheck& result) {
  for (std::size_t element = 0; element < standing.size(); ++element) {
    if (duplicate[element]) {
      ++result.duplicateElements;
      continue;
    }
    switch (standing[element]) {
      case Standing::Positive:
        ++result.positiveElements;
        break;
      case Standing::Negative:
        ++result.negativeElements;
        break;
      case Standing::Zero:
        ++result.zeroVolumeElements;
        break;
      case Standing::Excluded:
        break;
    }
  }
  // The rest of the mesh sets the orientation: the fewer of the two signs are the inverted ones.
  result.invertedElements = rightHandRule
                                ? result.negativeElements
                                : std::min(result.positiveElements, result.negativeElements);
}

}  // namespace

std::string MeshCheck::orientation() const {
  if (positiveElements > 0 && negativeElements > 0) return "mixed";
  if (negativeElements > 0) return "negative";
  return positiveElements > 0 ? "positive" : "none";
}

std::int64_t MeshCheck::faults() const {
  return oversharedFaces + undefinedNodeIds + repeatedNodeIds + tooFewNodeIds + duplicateElements +
         zeroVolumeElements + invertedElements + boundaryElementsOnNoFace + mismatchedMidpoints +
         misplacedMidpoints + (emptyMesh() ? 1 : 0);
}

std::int64_t MeshCheck::notes() const {
  return uncoveredOpenFaces + interfaceFaces + interiorBoundaryElements + unusedNodes;
}

bool MeshCheck::valid() const {
  return faults() == 0 && (!strict || notes() == 0);
}

MeshCheck check(const Mesh& mesh, const CheckOptions& options) {
  // The face structure is that of tetrahedra and triangles: a mesh with cells of other kinds
  // gets no answer rather than a wrong one.
  const std::vector<CellCount> others = cellsNotHeld(mesh, Format::Aneu, 2);
  if (!others.empty())
    throw std::invalid_argument("check looks at tetrahedra and triangles; this mesh also has " +
                                describeCounts(others));
  records::checkedNodeRows(mesh);
  records::checkedElements(mesh);
  records::checkedBoundary(mesh);
  MeshCheck result;
  result.strict = options.strict;
  result.rightHandRule = options.rightHandRule;
  result.elements = static_cast<std::int64_t>(mesh.elements.size());
  const std::vector<Standing> elements = standElements(mesh, result);
  const std::vector<bool> boundary = standBoundary(mesh, result);
  const std::vector<bool> duplicate = checkFaces(mesh, elements, boundary, result);
  countOrientation(elements, duplicate, options.rightHandRule, result);
  if (hasQuadraticRecords(mesh)) checkMidpoints(mesh, elements, boundary, result);
  result.unusedNodes = unusedNodeCount(mesh);
  return result;
}

}  // namespace meshprobe
