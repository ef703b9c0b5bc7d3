// The face-connected dual graph of the elements. Every face of every element is put in the
// bucket of its smallest node id, with its other two ids and its element; a bucket holds a few
// dozen faces, sorted in place, and equal faces next to each other are elements to join. The
// buckets follow the node numbering, so the pass over the mesh writes to memory nearby, where a
// hash table of faces would miss the cache on nearly every face.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "meshprobe/Partition.h"

namespace meshprobe {
namespace {

// A face in the bucket of its smallest id: the two larger ids and the element that has it.
struct BucketFace {
  std::int32_t second;
  std::int32_t third;
  std::int32_t element;
};

bool operator<(const BucketFace& a, const BucketFace& b) {
  return std::tie(a.second, a.third, a.element) < std::tie(b.second, b.third, b.element);
}

using SortedFace = std::array<std::int32_t, 3>;

SortedFace sortedFace(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (a > b) std::swap(a, b);
  if (b > c) std::swap(b, c);
  if (a > b) std::swap(a, b);
  return {a, b, c};
}

std::array<SortedFace, 4> tetrahedronFaces(const std::int32_t* ids) {
  return {sortedFace(ids[0], ids[1], ids[2]), sortedFace(ids[0], ids[1], ids[3]),
          sortedFace(ids[0], ids[2], ids[3]), sortedFace(ids[1], ids[2], ids[3])};
}

[[noreturn]] void refuseElement(std::size_t element, const std::string& reason) {
  throw std::invalid_argument("cannot partition: element " + std::to_string(element) + " " +
                              reason);
}

void requireCorners(const Mesh& mesh, std::size_t element) {
  const Span<std::int32_t> ids = mesh.elements[element];
  if (ids.size() < 4)
    refuseElement(element, "has " + std::to_string(ids.size()) +
                               " node ids, fewer than the four corners of a tetrahedron");
  const auto rows = static_cast<std::int64_t>(mesh.nodeCount());
  for (std::size_t k = 0; k < 4; ++k) {
    if (ids[k] < 1 || ids[k] >= rows)
      refuseElement(element, "names node id " + std::to_string(ids[k]) + ", outside 1.." +
                                 std::to_string(rows - 1));
  }
}

// Every face of every element, bucket by bucket (the bucket of node n from starts[n] to
// starts[n + 1]), each bucket sorted.
class FaceBuckets {
 public:
  explicit FaceBuckets(const Mesh& mesh) : starts_(mesh.nodeCount() + 1, 0) {
    const std::size_t count = mesh.elements.size();
    for (std::size_t element = 0; element < count; ++element) {
      for (const SortedFace& face : tetrahedronFaces(mesh.elements[element].data()))
        ++starts_[static_cast<std::size_t>(face[0]) + 1];
    }
    for (std::size_t n = 1; n < starts_.size(); ++n) starts_[n] += starts_[n - 1];
    faces_.resize(starts_.back());
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (std::size_t element = 0; element < count; ++element) {
      const auto self = static_cast<std::int32_t>(element);
      for (const SortedFace& face : tetrahedronFaces(mesh.elements[element].data()))
        faces_[next[static_cast<std::size_t>(face[0])]++] = {face[1], face[2], self};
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
        if (face->second != first->second || face->third != first->third) {
          first = face;
        } else if (face->element != first->element) {  // a corner named twice repeats a face
          pairs.emplace_back(first->element, face->element);
        }
      }
    }
    return pairs;
  }

  // The first element that has the face (a, b, c), or -1.
  std::int32_t firstElement(const SortedFace& face) const {
    const auto n = static_cast<std::size_t>(face[0]);
    const BucketFace* const begin = faces_.data() + starts_[n];
    const BucketFace* const end = faces_.data() + starts_[n + 1];
    const BucketFace* found = std::lower_bound(
        begin, end, BucketFace{face[1], face[2], std::numeric_limits<std::int32_t>::min()});
    if (found == end || found->second != face[1] || found->third != face[2]) return -1;
    return found->element;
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

std::vector<std::int32_t> boundaryOwners(const Mesh& mesh, const FaceBuckets& faces) {
  std::vector<std::int32_t> owners(mesh.boundary.size(), -1);
  const auto rows = static_cast<std::int64_t>(mesh.nodeCount());
  for (std::size_t record = 0; record < mesh.boundary.size(); ++record) {
    const Span<std::int32_t> ids = mesh.boundary[record];
    if (ids.size() < 3) continue;
    if (std::any_of(ids.begin(), ids.begin() + 3,
                    [rows](std::int32_t id) { return id < 1 || id >= rows; }))
      continue;
    owners[record] = faces.firstElement(sortedFace(ids[0], ids[1], ids[2]));
  }
  return owners;
}

}  // namespace

DualGraph dualGraph(const Mesh& mesh) {
  const std::size_t count = mesh.elements.size();
  // METIS's indices are 32-bit: both sides of every one of the four faces of each element
  // must fit.
  constexpr auto kLimit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  if (count > kLimit / 8)
    throw std::invalid_argument("cannot partition: " + std::to_string(count) +
                                " elements are more than METIS's 32-bit indices can join");
  for (std::size_t element = 0; element < count; ++element) requireCorners(mesh, element);
  const FaceBuckets faces(mesh);
  DualGraph graph;
  fillAdjacency(count, faces.sharedFaces(), graph);
  graph.boundaryOwners = boundaryOwners(mesh, faces);
  return graph;
}

}  // namespace meshprobe
