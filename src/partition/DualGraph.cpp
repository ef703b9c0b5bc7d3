// The face-connected dual graph of the elements, of every 3-D kind: two elements are joined when
// they share a face (three or four corners, as the table of cell kinds gives them). Every face of
// every element is put in the bucket of its smallest node id, with its other ids and its
// element; a bucket holds a few dozen faces, sorted in place, and equal faces next to each other
// are elements to join. The buckets follow the node numbering, so the pass over the mesh writes
// to memory nearby, where a hash table of faces would miss the cache on nearly every face.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "meshprobe/CellKinds.h"
#include "meshprobe/Partition.h"

namespace meshprobe {
namespace {

// A face in the bucket of its smallest id: its other ids ascending (a triangle's fourth is 0,
// which no node id is, so that a triangle never meets a quadrangle) and the element that has it.
struct BucketFace {
  std::int32_t second;
  std::int32_t third;
  std::int32_t fourth;
  std::int32_t element;
};

bool operator<(const BucketFace& a, const BucketFace& b) {
  return std::tie(a.second, a.third, a.fourth, a.element) <
         std::tie(b.second, b.third, b.fourth, b.element);
}

bool sameFace(const BucketFace& a, const BucketFace& b) {
  return a.second == b.second && a.third == b.third && a.fourth == b.fourth;
}

// A face's ids ascending; a triangle's fourth is 0.
using SortedFace = std::array<std::int32_t, 4>;

SortedFace sortedFace(const std::int32_t* ids, const CellFace& face) {
  SortedFace sorted{0, 0, 0, 0};
  for (std::size_t k = 0; k < face.size; ++k) sorted[k] = ids[face.corners[k]];
  // Insertion sort of three or four ids, where std::sort's set-up costs more than the sorting.
  for (std::size_t i = 1; i < face.size; ++i) {
    for (std::size_t j = i; j > 0 && sorted[j - 1] > sorted[j]; --j)
      std::swap(sorted[j - 1], sorted[j]);
  }
  if (face.size == 3) return {sorted[0], sorted[1], sorted[2], 0};
  return sorted;
}

BucketFace inBucket(const SortedFace& face, std::int32_t element) {
  return {face[1], face[2], face[3], element};
}

void requireCorners(const Mesh& mesh, std::size_t element, CellKind kind) {
  const Span<std::int32_t> ids = mesh.elements[element];
  for (int k = 0; k < cellKind(kind).corners; ++k) {
    if (!isNodeId(mesh, ids[k]))
      throw std::invalid_argument("cannot partition: element " + std::to_string(element) +
                                  " names node id " + std::to_string(ids[k]) + ", outside 1.." +
                                  std::to_string(static_cast<std::int64_t>(mesh.nodeCount()) - 1));
  }
}

std::vector<CellKind> elementKinds(const Mesh& mesh) {
  try {
    return recordKinds(mesh, 3);
  } catch (const std::invalid_argument& unknown) {
    throw std::invalid_argument(std::string("cannot partition: ") + unknown.what());
  }
}

// Every face of every element, bucket by bucket (the bucket of node n from starts[n] to
// starts[n + 1]), each bucket sorted.
class FaceBuckets {
 public:
  FaceBuckets(const Mesh& mesh, const std::vector<CellKind>& kinds)
      : starts_(mesh.nodeCount() + 1, 0) {
    const std::size_t count = mesh.elements.size();
    for (std::size_t element = 0; element < count; ++element) {
      const std::int32_t* ids = mesh.elements[element].data();
      for (const CellFace& face : cellKind(kinds[element]).faces)
        ++starts_[static_cast<std::size_t>(sortedFace(ids, face)[0]) + 1];
    }
    for (std::size_t n = 1; n < starts_.size(); ++n) starts_[n] += starts_[n - 1];
    faces_.resize(starts_.back());
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (std::size_t element = 0; element < count; ++element) {
      const std::int32_t* ids = mesh.elements[element].data();
      const auto self = static_cast<std::int32_t>(element);
      for (const CellFace& face : cellKind(kinds[element]).faces) {
        const SortedFace sorted = sortedFace(ids, face);
        faces_[next[static_cast<std::size_t>(sorted[0])]++] = inBucket(sorted, self);
      }
    }
    for (std::size_t n = 0; n + 1 < starts_.size(); ++n)
      sortSmall(faces_.data() + starts_[n], faces_.data() + starts_[n + 1]);
  }

  // The pairs of elements that share a face, each pair once: every later element that has a
  // face is joined to the first (lowest) one.
  std::vector<std::pair<std::int32_t, std::int32_t>> sharedFaces() const {
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    // A conforming mesh has about two faces per element, nearly all of them shared.
    pairs.reserve(faces_.size() / 2);
    for (std::size_t n = 0; n + 1 < starts_.size(); ++n) {
      const BucketFace* first = faces_.data() + starts_[n];
      const BucketFace* const end = faces_.data() + starts_[n + 1];
      for (const BucketFace* face = first + 1; face < end; ++face) {
        if (!sameFace(*face, *first)) {
          first = face;
        } else if (face->element != first->element) {  // a corner named twice repeats a face
          pairs.emplace_back(first->element, face->element);
        }
      }
    }
    return pairs;
  }

  // The first element that has `face`, or -1.
  std::int32_t firstElement(const SortedFace& face) const {
    const auto n = static_cast<std::size_t>(face[0]);
    const BucketFace* const begin = faces_.data() + starts_[n];
    const BucketFace* const end = faces_.data() + starts_[n + 1];
    const BucketFace wanted = inBucket(face, std::numeric_limits<std::int32_t>::min());
    const BucketFace* found = std::lower_bound(begin, end, wanted);
    return found != end && sameFace(*found, wanted) ? found->element : -1;
  }

 private:
  // Buckets hold a few dozen faces, where insertion sort beats std::sort's set-up.
  static void sortSmall(BucketFace* begin, BucketFace* end) {
    if (end - begin > 64) return std::sort(begin, end);
    for (BucketFace* i = begin + 1; i < end; ++i) {
      const BucketFace moving = *i;
      BucketFace* j = i;
      for (; j > begin && moving < *(j - 1); --j) *j = *(j - 1);
      *j = moving;
    }
  }

  std::vector<std::uint32_t> starts_;
  std::vector<BucketFace> faces_;
};

// CSR of the pairs from both sides, each row ascending and without repeats (two elements that
// share more than one face, as copies of one element do, are joined once).
void fillAdjacency(std::size_t vertices,
                   const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs,
                   DualGraph& graph) {
  std::vector<std::int64_t> starts(vertices + 1, 0);
  for (const auto& [a, b] : pairs) {
    ++starts[static_cast<std::size_t>(a) + 1];
    ++starts[static_cast<std::size_t>(b) + 1];
  }
  for (std::size_t v = 0; v < vertices; ++v) starts[v + 1] += starts[v];
  std::vector<std::int32_t> neighbours(static_cast<std::size_t>(starts[vertices]));
  std::vector<std::int64_t> next(starts.begin(), starts.end() - 1);
  for (const auto& [a, b] : pairs) {
    neighbours[static_cast<std::size_t>(next[static_cast<std::size_t>(a)]++)] = b;
    neighbours[static_cast<std::size_t>(next[static_cast<std::size_t>(b)]++)] = a;
  }
  graph.offsets.assign(vertices + 1, 0);
  std::size_t kept = 0;
  for (std::size_t v = 0; v < vertices; ++v) {
    const auto first = neighbours.begin() + starts[v];
    const auto last = neighbours.begin() + starts[v + 1];
    std::sort(first, last);
    const auto end = std::unique(first, last);
    for (auto it = first; it != end; ++it) neighbours[kept++] = *it;
    graph.offsets[v + 1] = static_cast<std::int32_t>(kept);
  }
  neighbours.resize(kept);
  graph.neighbours = std::move(neighbours);
}

// The element whose face each boundary element is; -1 for a record of no 2-D kind, with an id
// that is no node, or on no element's face.
std::vector<std::int32_t> boundaryOwners(const Mesh& mesh, const FaceBuckets& faces) {
  std::vector<std::int32_t> owners(mesh.boundary.size(), -1);
  for (std::size_t record = 0; record < mesh.boundary.size(); ++record) {
    const std::optional<CellKind> kind = recordKind(mesh, 2, record);
    if (!kind) continue;
    const CellFace& face = cellKind(*kind).faces[0];
    const std::int32_t* ids = mesh.boundary[record].data();
    const bool named = std::all_of(face.corners.begin(), face.corners.begin() + face.size,
                                   [&](std::uint8_t k) { return isNodeId(mesh, ids[k]); });
    if (named) owners[record] = faces.firstElement(sortedFace(ids, face));
  }
  return owners;
}

}  // namespace

DualGraph dualGraph(const Mesh& mesh) {
  const std::size_t count = mesh.elements.size();
  // METIS's indices are 32-bit: both sides of each of the up to six faces of every element
  // must fit.
  constexpr auto kLimit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  if (count > kLimit / 12)
    throw std::invalid_argument("cannot partition: " + std::to_string(count) +
                                " elements are more than METIS's 32-bit indices can join");
  const std::vector<CellKind> kinds = elementKinds(mesh);
  for (std::size_t element = 0; element < count; ++element)
    requireCorners(mesh, element, kinds[element]);
  const FaceBuckets faces(mesh, kinds);
  DualGraph graph;
  fillAdjacency(count, faces.sharedFaces(), graph);
  graph.boundaryOwners = boundaryOwners(mesh, faces);
  return graph;
}

}  // namespace meshprobe
