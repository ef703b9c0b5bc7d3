#include <algorithm>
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
  const auto rows = static_cast<std::int64_t>(mesh.nodeCount());
  return std::any_of(ids.begin(), ids.end(),
                     [rows](std::int32_t id) { return id < 1 || id >= rows; });
}

template <std::size_t N>
typename CornerTable<N>::Key sortedCorners(const std::int32_t* ids) {
  typename CornerTable<N>::Key key;
  for (std::size_t i = 0; i < N; ++i) key[i] = static_cast<std::uint32_t>(ids[i]);
  std::sort(key.begin(), key.end());
  return key;
}

template <std::size_t N>
bool hasRepeat(const typename CornerTable<N>::Key& sorted) {
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

// Counts the faults of single elements and marks the elements that make up the face structure:
// all whose four corners are distinct nodes and which repeat no earlier element.
std::vector<bool> measureElements(const Mesh& mesh, MeshCheck& result) {
  std::vector<bool> takesPart(mesh.elements.size(), false);
  CornerTable<kElementCorners> cornerSets(mesh.elements.size());
  for (std::size_t element = 0; element < mesh.elements.size(); ++element) {
    const Span<std::int32_t> ids = mesh.elements[element];
    if (ids.size() < kElementCorners) {
      ++result.tooFewNodeIds;
      continue;
    }
    if (namesUndefinedNode(mesh, ids)) {
      ++result.undefinedNodeIds;
      continue;
    }
    const auto corners = sortedCorners<kElementCorners>(ids.data());
    if (hasRepeat<kElementCorners>(corners)) {
      ++result.repeatedNodeIds;
      continue;
    }
    std::uint8_t& seen = cornerSets[corners];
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

void countElementFaces(const Mesh& mesh, const std::vector<bool>& takesPart,
                       CornerTable<3>& faces) {
  // The four faces of corners 0 1 2 3, each leaving one corner out.
  static constexpr std::size_t kFaceCorners[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
  for (std::size_t element = 0; element < mesh.elements.size(); ++element) {
    if (!takesPart[element]) continue;
    const std::int32_t* ids = mesh.elements[element].data();
    for (const auto& corners : kFaceCorners) {
      const std::int32_t face[3] = {ids[corners[0]], ids[corners[1]], ids[corners[2]]};
      std::uint8_t& value = faces[sortedCorners<3>(face)];
      if ((value & kCountMask) < kCountMask) ++value;
    }
  }
}

void coverFaces(const Mesh& mesh, CornerTable<3>& faces, MeshCheck& result) {
  for (std::size_t record = 0; record < mesh.boundary.size(); ++record) {
    const Span<std::int32_t> ids = mesh.boundary[record];
    if (ids.size() < kBoundaryCorners) {
      ++result.tooFewNodeIds;
      continue;
    }
    if (namesUndefinedNode(mesh, ids)) {
      ++result.undefinedNodeIds;
      continue;
    }
    const auto corners = sortedCorners<kBoundaryCorners>(ids.data());
    if (hasRepeat<kBoundaryCorners>(corners)) {
      ++result.repeatedNodeIds;
      continue;
    }
    std::uint8_t* value = faces.lookup(corners);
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
