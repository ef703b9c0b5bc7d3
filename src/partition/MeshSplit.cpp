// One mesh per part: the part's elements and its ghost layer, the boundary elements of the part,
// and the nodes they use, renumbered 1..n in ascending global id, with the global ids beside.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "meshprobe/Partition.h"

namespace meshprobe {
namespace {

// The records of every part, each list ascending, by one counting pass.
std::vector<std::vector<std::int64_t>> recordsByPart(const std::vector<std::int32_t>& parts,
                                                     std::int32_t count) {
  std::vector<std::vector<std::int64_t>> records(static_cast<std::size_t>(count));
  // Sizes are counted first so that each list is reserved once at its exact length. The part
  // numbers index these vectors directly, so they must lie in 0..count-1: measurePartition checks
  // the elements' parts, and a boundary element's part is one of those or 0.
  std::vector<std::size_t> sizes(static_cast<std::size_t>(count), 0);
  for (const std::int32_t part : parts) ++sizes[static_cast<std::size_t>(part)];
  for (std::size_t part = 0; part < records.size(); ++part) records[part].reserve(sizes[part]);
  // Walking the records in order is what makes each list ascending. With parts {1, 0, 1} and a
  // count of 2, part 0 gets {1} and part 1 gets {0, 2}.
  for (std::size_t record = 0; record < parts.size(); ++record)
    records[static_cast<std::size_t>(parts[record])].push_back(static_cast<std::int64_t>(record));
  return records;
}

// The elements of other parts that share a face with an element of `part`, ascending.
std::vector<std::int64_t> ghostLayer(const DualGraph& graph, const Partition& partition,
                                     std::int32_t part, const std::vector<std::int64_t>& owned) {
  std::vector<std::int64_t> ghosts;
  for (const std::int64_t element : owned) {
    const auto e = static_cast<std::size_t>(element);
    for (std::int32_t k = graph.offsets[e]; k < graph.offsets[e + 1]; ++k) {
      const std::int32_t other = graph.neighbours[static_cast<std::size_t>(k)];
      // A neighbour is pushed once for each owned element it touches, so an element wedged between
      // two owned ones is in the list twice until the repeats are dropped below.
      if (partition.elementParts[static_cast<std::size_t>(other)] != part) ghosts.push_back(other);
    }
  }
  // std::unique removes only repeats that stand next to each other, so the sort has to come first;
  // it also gives the ascending order that is promised.
  std::sort(ghosts.begin(), ghosts.end());
  ghosts.erase(std::unique(ghosts.begin(), ghosts.end()), ghosts.end());
  return ghosts;
}

// A table with one width for all its records passes that width on; a mixed one has no such width,
// so linearWidth is taken instead. Either way appendLocal hands over each record with its own
// length.
IdTable emptyLike(const IdTable& table, std::int32_t linearWidth) {
  return IdTable(table.uniform() ? table.width() : linearWidth);
}

// Builds the parts one after another over a single global-to-local map as long as the whole mesh's
// node list. Sharing the map saves allocating and clearing it for each part, but it makes build
// stateful: every entry must be 0 when a build starts, and two builds must not run at once on the
// same object.
class PartBuilder {
 public:
  explicit PartBuilder(const Mesh& mesh) : mesh_(mesh), localIds_(mesh.nodeCount(), 0) {}

  // The nodes are collected before any record is copied, because appendLocal reads the local
  // numbers that collectNodes leaves in the map.
  MeshPart build(const std::vector<std::int64_t>& owned, const std::vector<std::int64_t>& ghosts,
                 const std::vector<std::int64_t>& boundary) {
    MeshPart part;
    part.ownedElements = static_cast<std::int64_t>(owned.size());
    collectNodes(part, owned, ghosts, boundary);
    Mesh& local = part.mesh;
    local.elements = emptyLike(mesh_.elements, 4);
    local.boundary = emptyLike(mesh_.boundary, 3);
    local.physicalNames = mesh_.physicalNames;
    // Owned elements go first and ghosts after them, so the local elements 0..ownedElements-1 are
    // the part's own and the rest are ghosts. The materials, global ids and ghost flags are pushed
    // in the same loop, which keeps them parallel to the elements.
    for (const auto* records : {&owned, &ghosts}) {
      for (const std::int64_t element : *records) {
        const auto e = static_cast<std::size_t>(element);
        appendLocal(mesh_.elements[e], local.elements);
        local.materials.push_back(mesh_.materials[e]);
        part.globalElementIds.push_back(element);
        // The loop runs over the addresses of the two lists, so comparing the address tells which
        // list the element came from.
        part.ghostElements.push_back(records == &ghosts ? 1 : 0);
      }
    }
    for (const std::int64_t record : boundary) {
      const auto r = static_cast<std::size_t>(record);
      appendLocal(mesh_.boundary[r], local.boundary);
      local.borders.push_back(mesh_.borders[r]);
      part.globalBoundaryIds.push_back(record);
    }
    // Needs the finished part: the records are in place by now, and summits got its length in
    // collectNodes.
    markSummits(local);
    // Leave the map clean for the next part.
    for (const std::int64_t id : part.globalNodeIds) localIds_[static_cast<std::size_t>(id)] = 0;
    return part;
  }

 private:
  // Id 0 is the placeholder, and the map has one entry for each id of the whole mesh including it,
  // so the valid ids run from 1 to size - 1. Testing the sign first keeps the conversion to an
  // unsigned type from turning a negative id into a huge one.
  bool isNode(std::int32_t id) const {
    return id >= 1 && static_cast<std::size_t>(id) < localIds_.size();
  }

  void collectNodes(MeshPart& part, const std::vector<std::int64_t>& owned,
                    const std::vector<std::int64_t>& ghosts,
                    const std::vector<std::int64_t>& boundary) {
    std::vector<std::int64_t>& nodes = part.globalNodeIds;
    // The 1 written here is just a mark for "already seen"; the real local number can be given
    // only when all the nodes are known and sorted. Records naming 7, 3, 7 give the list {7, 3},
    // which is sorted to {3, 7}, and then node 3 becomes local 1 and node 7 local 2.
    const auto mark = [&](Span<std::int32_t> ids) {
      for (const std::int32_t id : ids) {
        if (!isNode(id) || localIds_[static_cast<std::size_t>(id)] != 0) continue;
        localIds_[static_cast<std::size_t>(id)] = 1;
        nodes.push_back(id);
      }
    };
    for (const std::int64_t e : owned) mark(mesh_.elements[static_cast<std::size_t>(e)]);
    for (const std::int64_t e : ghosts) mark(mesh_.elements[static_cast<std::size_t>(e)]);
    for (const std::int64_t r : boundary) mark(mesh_.boundary[static_cast<std::size_t>(r)]);
    std::sort(nodes.begin(), nodes.end());
    Mesh& local = part.mesh;
    // One more than the nodes is counted here and for the summits, since local id 0 is the
    // placeholder.
    local.coordinates.reserve(3 * (nodes.size() + 1));
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const auto id = static_cast<std::size_t>(nodes[k]);
      // Overwrites the mark with the final number; k + 1 because local ids start at 1.
      localIds_[id] = static_cast<std::int32_t>(k + 1);
      const double* const point = mesh_.point(id);
      local.coordinates.insert(local.coordinates.end(), point, point + 3);
    }
    local.summits.assign(nodes.size() + 1, 0);
  }

  // Ids that are no node of the whole mesh (which a reader lets through for the checks to
  // report) stay 0, the placeholder, in the part.
  void appendLocal(Span<std::int32_t> ids, IdTable& table) {
    // The buffer is a member so that its memory is reused from record to record.
    record_.clear();
    for (const std::int32_t id : ids)
      record_.push_back(isNode(id) ? localIds_[static_cast<std::size_t>(id)] : 0);
    table.append(record_.data(), record_.size());
  }

  // Held by reference: the mesh must outlive the builder.
  const Mesh& mesh_;
  std::vector<std::int32_t> localIds_;  // 0 for a node not in the part being built
  std::vector<std::int32_t> record_;
};

}  // namespace

// Entry p of the result is part p of the partition. The graph and the partition must belong to
// this mesh, since their element numbers index its tables unchecked.
std::vector<MeshPart> splitMesh(const Mesh& mesh, const DualGraph& graph,
                                const Partition& partition, bool ghosts) {
  const auto elements = recordsByPart(partition.elementParts, partition.parts);
  const auto boundary = recordsByPart(partition.boundaryParts, partition.parts);
  PartBuilder builder(mesh);
  std::vector<MeshPart> parts;
  parts.reserve(elements.size());
  for (std::int32_t part = 0; part < partition.parts; ++part) {
    const auto p = static_cast<std::size_t>(part);
    // Without ghosts the layer is empty, so the part has just its owned elements, and all its
    // ghost flags are 0.
    const std::vector<std::int64_t> layer =
        ghosts ? ghostLayer(graph, partition, part, elements[p]) : std::vector<std::int64_t>{};
    parts.push_back(builder.build(elements[p], layer, boundary[p]));
  }
  return parts;
}

}  // namespace meshprobe
