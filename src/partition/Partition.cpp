// Parts of the elements from METIS's k-way partitioning of the face-connected dual graph, and the
// measures of a partition: edge cut, part sizes, balance.
#include "meshprobe/Partition.h"

#include <metis.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace meshprobe {
namespace {

static_assert(
    std::is_same_v<idx_t, std::int32_t>,
    "the dual graph is handed to METIS as it is: METIS must be built with 32-bit indices");

// Any fixed seed makes METIS's randomised matching and refinement repeat from run to run.
constexpr idx_t kSeed = 1;

// The test for less than 1 comes first, so that a negative count never reaches the unsigned
// comparison, where it would look huge. A mesh without elements is refused for any count, because
// even one part needs an element.
void requirePartCount(std::size_t vertices, std::int32_t parts) {
  if (parts < 1)
    throw std::invalid_argument("cannot partition into " + std::to_string(parts) +
                                " parts: the number of parts must be at least 1");
  if (static_cast<std::size_t>(parts) > vertices)
    throw std::invalid_argument("cannot partition " + std::to_string(vertices) + " elements into " +
                                std::to_string(parts) + " parts: every part needs an element");
}

// The part of every boundary element, as Partition::boundaryParts says.
std::vector<std::int32_t> boundaryParts(const Mesh& mesh, const DualGraph& graph,
                                        const std::vector<std::int32_t>& elementParts) {
  // For each node, the lowest element that names it, or -1. It serves the boundary elements that
  // lie on no element's face.
  std::vector<std::int32_t> holder(mesh.nodeCount(), -1);
  // Running from the last element to the first lets the lowest one write last and win: a node of
  // elements 2 and 9 ends up with 2. The decrement sits in the condition because the index is
  // unsigned and can't go below 0.
  for (std::size_t element = mesh.elements.size(); element-- > 0;) {
    for (const std::int32_t id : mesh.elements[element]) {
      if (id >= 0 && static_cast<std::size_t>(id) < holder.size())
        holder[static_cast<std::size_t>(id)] = static_cast<std::int32_t>(element);
    }
  }
  std::vector<std::int32_t> parts(mesh.boundary.size(), 0);
  for (std::size_t record = 0; record < parts.size(); ++record) {
    // Three choices in turn: the element whose face the record is, then the lowest element at the
    // record's first node, and last part 0, which the vector was filled with. An id outside the
    // node list falls through to the last.
    std::int32_t element = graph.boundaryOwners[record];
    const Span<std::int32_t> ids = mesh.boundary[record];
    if (element < 0 && !ids.empty() && ids[0] >= 0 &&
        static_cast<std::size_t>(ids[0]) < holder.size())
      element = holder[static_cast<std::size_t>(ids[0])];
    if (element >= 0) parts[record] = elementParts[static_cast<std::size_t>(element)];
  }
  return parts;
}

}  // namespace

std::int64_t Partition::largestPart() const {
  return partSizes.empty() ? 0 : *std::max_element(partSizes.begin(), partSizes.end());
}

std::int64_t Partition::smallestPart() const {
  return partSizes.empty() ? 0 : *std::min_element(partSizes.begin(), partSizes.end());
}

// The largest part over the average part: sizes {3, 1} in 2 parts give 3 * 2 / 4 = 1.5, and equal
// sizes give 1. Without any elements the result is 1 as well, which avoids dividing by zero.
double Partition::imbalance() const {
  std::int64_t total = 0;
  for (const std::int64_t size : partSizes) total += size;
  if (total == 0) return 1.0;
  return static_cast<double>(largestPart()) * static_cast<double>(parts) /
         static_cast<double>(total);
}

// Returns one part number in 0..parts-1 for each vertex of the graph.
std::vector<std::int32_t> partitionGraph(const DualGraph& graph, std::int32_t parts) {
  const std::size_t vertices = graph.vertices();
  requirePartCount(vertices, parts);
  std::vector<std::int32_t> result(vertices, 0);
  // One part needs no call to METIS: the vector is already all zeros.
  if (parts == 1) return result;
  idx_t options[METIS_NOPTIONS];
  // Must come before the options are set one by one, since it overwrites the whole array.
  METIS_SetDefaultOptions(options);
  options[METIS_OPTION_SEED] = kSeed;
  // Numbering from 0, as the offsets and neighbours of the graph count.
  options[METIS_OPTION_NUMBERING] = 0;
  idx_t count = static_cast<idx_t>(vertices);
  idx_t constraints = 1;
  idx_t partCount = parts;
  // METIS insists on a place for the cut, but it isn't used: measurePartition counts the cut
  // itself, so that partitions from elsewhere are measured in the same way. The null arguments of
  // the call leave vertices and edges unweighted and the target part sizes equal.
  idx_t cut = 0;
  // METIS reads the graph and does not write it, but takes it through non-const pointers.
  const int status =
      METIS_PartGraphKway(&count, &constraints, const_cast<idx_t*>(graph.offsets.data()),
                          const_cast<idx_t*>(graph.neighbours.data()), nullptr, nullptr, nullptr,
                          &partCount, nullptr, nullptr, options, &cut, result.data());
  // Running out of memory inside METIS is turned into the exception that a failed allocation of
  // our own throws, so callers handle both alike.
  if (status == METIS_ERROR_MEMORY) throw std::bad_alloc();
  if (status != METIS_OK)
    throw std::runtime_error("METIS could not partition the dual graph (status " +
                             std::to_string(status) + ")");
  return result;
}

Partition measurePartition(const Mesh& mesh, const DualGraph& graph,
                           std::vector<std::int32_t> elementParts, std::int32_t parts) {
  requirePartCount(graph.vertices(), parts);
  // The loops below index the offsets and the mesh by element, so the three lengths must agree
  // before they start.
  if (elementParts.size() != graph.vertices() || graph.vertices() != mesh.elements.size())
    throw std::invalid_argument(
        "a partition needs one part per element: " + std::to_string(elementParts.size()) +
        " parts for " + std::to_string(mesh.elements.size()) + " elements");
  Partition result;
  result.parts = parts;
  result.partSizes.assign(static_cast<std::size_t>(parts), 0);
  for (std::size_t element = 0; element < elementParts.size(); ++element) {
    const std::int32_t part = elementParts[element];
    // Checked before the number indexes partSizes, and for all elements before boundaryParts
    // copies any of them.
    if (part < 0 || part >= parts)
      throw std::invalid_argument("element " + std::to_string(element) + " is in part " +
                                  std::to_string(part) + ", outside 0.." +
                                  std::to_string(parts - 1));
    ++result.partSizes[static_cast<std::size_t>(part)];
  }
  for (std::size_t element = 0; element < elementParts.size(); ++element) {
    for (std::int32_t k = graph.offsets[element]; k < graph.offsets[element + 1]; ++k) {
      const auto other = static_cast<std::size_t>(graph.neighbours[static_cast<std::size_t>(k)]);
      // The graph stores each edge from both sides; counting it only from its lower element counts
      // it once. If elements 2 and 5 are neighbours in different parts, the row of 2 adds one and
      // the row of 5 adds nothing.
      if (other > element && elementParts[other] != elementParts[element]) ++result.edgeCut;
    }
  }
  // Has to stay ahead of the move below, which empties elementParts.
  result.boundaryParts = boundaryParts(mesh, graph, elementParts);
  result.elementParts = std::move(elementParts);
  return result;
}

// For a caller that keeps the graph, to try several part counts or to write the split afterwards
// without building it again.
Partition partition(const Mesh& mesh, const DualGraph& graph, std::int32_t parts) {
  return measurePartition(mesh, graph, partitionGraph(graph, parts), parts);
}

// The graph is built for this call and dropped with it.
Partition partition(const Mesh& mesh, std::int32_t parts) {
  return partition(mesh, dualGraph(mesh), parts);
}

}  // namespace meshprobe
