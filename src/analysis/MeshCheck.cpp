#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/CornerTable.h"
#include "meshprobe/Inspection.h"
#include "meshprobe/MeshOperations.h"

namespace meshprobe {

namespace {

constexpr std::size_t kElementCorners = 4;
constexpr std::size_t kBoundaryCorners = 3;

// A face's byte: how many elements have it (saturated at 3, "more than two"), and whether a
// boundary element covers it.
constexpr std::uint8_t kCountMask = 0x3;
constexpr std::uint8_t kCovered = 0x4;

bool namesUndefinedNode(const Mesh& mesh, Span<std::int32_t> ids) {
  return std::any_of(ids.begin(), ids.end(),
                     [&mesh](std::int32_t id) { return !isNodeId(mesh, id); });
}

template <std::size_t N>
typename CornerTable<N>::Key sortedCorners(const std::int32_t* ids) {
  typename CornerTable<N>::Key key;
  for (std::size_t i = 0; i < N; ++i) key[i] = static_cast<std::uint32_t>(ids[i]);
  // Insertion sort: three or four ids, where std::sort's set-up costs more than the sorting.
  for (std::size_t i = 1; i < N; ++i) {
    for (std::size_t j = i; j > 0 && key[j - 1] > key[j]; --j) std::swap(key[j - 1], key[j]);
  }
  return key;
}

template <std::size_t N>
bool hasRepeat(const typename CornerTable<N>::Key& sorted) {
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

// The sorted corners of a record that can take part in the face structure; nothing, with the
// record's fault counted, for one of too few ids, an id that is no node, or a corner named twice.
template <std::size_t N>
std::optional<typename CornerTable<N>::Key> cornersOf(const Mesh& mesh, Span<std::int32_t> ids,
                                                      MeshCheck& result) {
  if (ids.size() < N) {
    ++result.tooFewNodeIds;
    return std::nullopt;
  }
  if (namesUndefinedNode(mesh, ids)) {
    ++result.undefinedNodeIds;
    return std::nullopt;
  }
  const auto corners = sortedCorners<N>(ids.data());
  if (hasRepeat<N>(corners)) {
    ++result.repeatedNodeIds;
    return std::nullopt;
  }
  return corners;
}

// Counts the faults of single elements and marks the elements that make up the face structure:
// all whose four corners are distinct nodes and which repeat no earlier element.
std::vector<bool> measureElements(const Mesh& mesh, MeshCheck& result) {
  std::vector<bool> takesPart(mesh.elements.size(), false);
  CornerTable<kElementCorners> cornerSets(mesh.elements.size());
  for (std::size_t element = 0; element < mesh.elements.size(); ++element) {
    const auto corners = cornersOf<kElementCorners>(mesh, mesh.elements[element], result);
    if (!corners) continue;
    std::uint8_t& seen = cornerSets[*corners];
    if (seen != 0) {
      ++result.duplicateElements;
      continue;
    }
    seen = 1;
    takesPart[element] = true;
    const double signedVolume = volume(mesh, element);
    if (signedVolume > 0) {
      ++result.positiveElements;
    } else if (signedVolume < 0) {
      ++result.negativeElements;
    } else {
      ++result.zeroVolumeElements;
    }
  }
  return takesPart;
}

// How many elements ahead the face slots are prefetched: enough to cover a miss to memory.
constexpr std::size_t kPrefetchDistance = 8;

std::array<CornerTable<3>::Key, 4> facesOf(const std::int32_t* ids) {
  // The four faces of corners 0 1 2 3, each leaving one corner out.
  static constexpr std::size_t kFaceCorners[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
  std::array<CornerTable<3>::Key, 4> faces;
  for (std::size_t face = 0; face < 4; ++face) {
    const std::int32_t corners[3] = {ids[kFaceCorners[face][0]], ids[kFaceCorners[face][1]],
                                     ids[kFaceCorners[face][2]]};
    faces[face] = sortedCorners<3>(corners);
  }
  return faces;
}

void countElementFaces(const Mesh& mesh, const std::vector<bool>& takesPart,
                       CornerTable<3>& faces) {
  const std::size_t count = mesh.elements.size();
  for (std::size_t element = 0; element < count; ++element) {
    const std::size_t ahead = element + kPrefetchDistance;
    if (ahead < count && takesPart[ahead]) {
      for (const auto& face : facesOf(mesh.elements[ahead].data())) faces.prefetch(face);
    }
    if (!takesPart[element]) continue;
    for (const auto& face : facesOf(mesh.elements[element].data())) {
      std::uint8_t& value = faces[face];
      if ((value & kCountMask) < kCountMask) ++value;
    }
  }
}

void coverFaces(const Mesh& mesh, CornerTable<3>& faces, MeshCheck& result) {
  for (std::size_t record = 0; record < mesh.boundary.size(); ++record) {
    const auto corners = cornersOf<kBoundaryCorners>(mesh, mesh.boundary[record], result);
    if (!corners) continue;
    std::uint8_t* value = faces.lookup(*corners);
    if (value == nullptr || (*value & kCountMask) != 1) {
      ++result.boundaryElementsNotOnOpenFace;
      continue;
    }
    *value |= kCovered;
  }
}

}  // namespace

std::string MeshCheck::orientation() const {
  if (positiveElements > 0 && negativeElements > 0) return "mixed";
  return negativeElements > 0 ? "negative" : "positive";
}

bool MeshCheck::valid() const {
  return oversharedFaces == 0 && uncoveredOpenFaces == 0 && boundaryElementsNotOnOpenFace == 0 &&
         undefinedNodeIds == 0 && repeatedNodeIds == 0 && tooFewNodeIds == 0 &&
         duplicateElements == 0 && zeroVolumeElements == 0 && orientation() != "mixed";
}

MeshCheck check(const Mesh& mesh) {
  MeshCheck result;
  const std::vector<bool> takesPart = measureElements(mesh, result);
  // A conforming mesh has about two faces per element, and each boundary face adds half a face.
  CornerTable<3> faces(2 * mesh.elements.size() + mesh.boundary.size() / 2);
  countElementFaces(mesh, takesPart, faces);
  coverFaces(mesh, faces, result);
  faces.forEachValue([&result](std::uint8_t value) {
    const std::uint8_t count = value & kCountMask;
    if (count == 1) {
      ++result.openFaces;
      if ((value & kCovered) == 0) ++result.uncoveredOpenFaces;
    } else if (count == 2) {
      ++result.interiorFaces;
    } else {
      ++result.oversharedFaces;
    }
  });
  return result;
}

}  // namespace meshprobe
