// The face-connected dual graph of the elements, from one hash table of faces: the first element
// that names a face is kept in the face's slot, and every later one is joined to it.
#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/CornerTable.h"
#include "meshprobe/Partition.h"

namespace meshprobe {
namespace {

// A face's slot holds its first element + 1, so that the table's fresh value 0 means "new".
using FaceTable = CornerTable<3, std::int32_t>;
using FaceKey = FaceTable::Key;

// How many elements ahead the face slots are prefetched: enough to cover a miss to memory.
constexpr std::size_t kPrefetchDistance = 8;

FaceKey sortedFace(std::int32_t a, std::int32_t b, std::int32_t c) {
  FaceKey key{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
              static_cast<std::uint32_t>(c)};
  if (key[0] > key[1]) std::swap(key[0], key[1]);
  if (key[1] > key[2]) std::swap(key[1], key[2]);
  if (key[0] > key[1]) std::swap(key[0], key[1]);
  return key;
}

std::array<FaceKey, 4> tetrahedronFaces(const std::int32_t* ids) {
  return {sortedFace(ids[0], ids[1], ids[2]), sortedFace(ids[0], ids[1], ids[3]),
          sortedFace(ids[0], ids[2], ids[3]), sortedFace(ids[1], ids[2], ids[3])};
}

void requireCorners(const Mesh& mesh, std::size_t element) {
  const Span<std::int32_t> ids = mesh.elements[element];
  const std::string where = "cannot partition: element " + std::to_string(element);
  if (ids.size() < 4)
    throw std::invalid_argument(where + " has " + std::to_string(ids.size()) +
                                " node ids, fewer than the four corners of a tetrahedron");
  const auto rows = static_cast<std::int64_t>(mesh.nodeCount());
  for (std::size_t k = 0; k < 4; ++k) {
    if (ids[k] < 1 || ids[k] >= rows)
      throw std::invalid_argument(where + " names node id " + std::to_string(ids[k]) +
                                  ", outside 1.." + std::to_string(rows - 1));
  }
}

// The pairs of elements that share a face, each pair once; the face table is left with every
// face's first element for the boundary elements to look up.
std::vector<std::pair<std::int32_t, std::int32_t>> sharedFaces(const Mesh& mesh, FaceTable& faces) {
  const std::size_t count = mesh.elements.size();
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  // A conforming mesh has about two faces per element, nearly all of them shared.
  pairs.reserve(2 * count);
  for (std::size_t element = 0; element < count; ++element) {
    const std::size_t ahead = element + kPrefetchDistance;
    if (ahead < count && mesh.elements.length(ahead) >= 4) {
      for (const FaceKey& face : tetrahedronFaces(mesh.elements[ahead].data()))
        faces.prefetch(face);
    }
    const auto self = static_cast<std::int32_t>(element);
    for (const FaceKey& face : tetrahedronFaces(mesh.elements[element].data())) {
      std::int32_t& first = faces[face];
      if (first == 0) {
        first = self + 1;
      } else if (first - 1 != self) {  // a corner named twice gives a face twice
        pairs.emplace_back(first - 1, self);
      }
    }
  }
  return pairs;
}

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

std::vector<std::int32_t> boundaryOwners(const Mesh& mesh, FaceTable& faces) {
  std::vector<std::int32_t> owners(mesh.boundary.size(), -1);
  const auto rows = static_cast<std::int64_t>(mesh.nodeCount());
  for (std::size_t record = 0; record < mesh.boundary.size(); ++record) {
    const Span<std::int32_t> ids = mesh.boundary[record];
    if (ids.size() < 3) continue;
    if (std::any_of(ids.begin(), ids.begin() + 3,
                    [rows](std::int32_t id) { return id < 1 || id >= rows; }))
      continue;
    if (const std::int32_t* first = faces.lookup(sortedFace(ids[0], ids[1], ids[2])))
      owners[record] = *first - 1;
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
  FaceTable faces(2 * count + mesh.boundary.size() / 2);
  DualGraph graph;
  fillAdjacency(count, sharedFaces(mesh, faces), graph);
  graph.boundaryOwners = boundaryOwners(mesh, faces);
  return graph;
}

}  // namespace meshprobe
