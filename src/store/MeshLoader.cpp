#include "meshprobe/MeshLoader.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "mesh/EdgeTable.h"
#include "mesh/ElementGeometry.h"
#include "mesh/NodeAdjacency.h"
#include "mesh/RecordQueries.h"
#include "mesh/RecordViews.h"
#include "store/StoreAdapters.h"

// The queries, adjacency, midpoints and geometry are written once, in src/mesh, for the store
// and the compact mesh alike; the members here hand them the store's tables.

namespace {

namespace geometry = meshprobe::geometry;
using meshprobe::records::StoreRecords;

geometry::Point pointOf(const Node& node) {
  return {node.x, node.y, node.z};
}

// Insertion looks up every entry of an edge list too, also those that an earlier get_edges left
// there.
template <typename Table>
void requireInsertable(const Table& table, const char* tableName, long long last) {
  const auto edgeEnds = [&table](std::size_t position, const auto& check) {
    for (const Edge& edge : table[position].edges) {
      check(edge.node1);
      check(edge.node2);
    }
  };
  meshprobe::records::requireNodeIdsWithin(StoreRecords(table), tableName, last, "Insertion",
                                           edgeEnds);
}

// A table of the store as the edge table walks it: the entries of each record's edge list,
// whose midpoint ids go to one array of slots, record after record, from `base` on.
template <typename Record>
class EdgeListRun {
 public:
  EdgeListRun(const std::vector<Record>& table, std::uint64_t base) : table_(table) {
    firstSlots_.reserve(table.size() + 1);
    firstSlots_.push_back(base);
    for (const Record& record : table)
      firstSlots_.push_back(firstSlots_.back() + record.edges.size());
  }

  std::size_t size() const { return table_.size(); }
  std::size_t newNodes(std::size_t r) const { return table_[r].edges.size(); }
  template <typename Visit>
  void forEachEdge(std::size_t r, Visit&& visit) const {
    for (const Edge& edge : table_[r].edges) visit(edge.node1, edge.node2);
  }
  std::uint64_t firstSlot(std::size_t r) const { return firstSlots_[r]; }
  std::uint64_t end() const { return firstSlots_.back(); }

 private:
  const std::vector<Record>& table_;
  std::vector<std::uint64_t> firstSlots_;
};

// Appends to every record the midpoint ids of its edge list. The edges met first are numbered in
// slot order, so an entry holds the first meeting of its edge exactly when its id is the next
// new one; that entry keeps the id in baby, as Insertion's found-or-made rule has it.
template <typename Record>
void appendMidpointIds(std::vector<Record>& table, const EdgeListRun<Record>& run,
                       const std::vector<std::int32_t>& midpointIds, std::int32_t& nextNew) {
  for (std::size_t r = 0; r < table.size(); ++r) {
    FiniteElement& cur = table[r];
    const std::int32_t* ids = midpointIds.data() + run.firstSlot(r);
    cur.nodes_id.reserve(cur.nodes_id.size() + cur.edges.size());
    for (Edge& e : cur.edges) {
      const std::int32_t id = *ids++;
      if (id == nextNew) e.baby = nextNew++;
      cur.nodes_id.push_back(id);
    }
  }
}

}  // namespace

std::vector<int> MeshLoader::Get_FE_by_nodes(int id1, int id2, int id3) {
  return meshprobe::records::recordsWithNodes(StoreRecords(finiteelements), id1, id2, id3);
}

std::vector<int> MeshLoader::Get_FE_by_edge(int id1, int id2) {
  return meshprobe::records::recordsWithEdge(StoreRecords(finiteelements), id1, id2);
}

std::set<int> MeshLoader::Get_nodes_by_border(int id) {
  const std::vector<int> nodes = meshprobe::records::nodesOfRecordsTagged(StoreRecords(bfes), id);
  return {nodes.begin(), nodes.end()};
}

std::vector<int> MeshLoader::Get_FE_by_material(int id) {
  return meshprobe::records::recordsTagged(StoreRecords(finiteelements), id);
}

std::vector<int> MeshLoader::Get_BFE_by_border(int id) {
  return meshprobe::records::recordsTagged(StoreRecords(bfes), id);
}

void MeshLoader::Insertion() {
  const auto lastIndex = static_cast<long long>(nodes.size()) - 1;
  requireInsertable(finiteelements, "element table", lastIndex);
  requireInsertable(bfes, "boundary table", lastIndex);

  for (FiniteElement& cur : finiteelements) cur.get_edges();
  for (BoundaryFiniteElement& cur : bfes) cur.get_edges();
  const EdgeListRun<FiniteElement> elements(finiteelements, 0);
  const EdgeListRun<BoundaryFiniteElement> boundary(bfes, elements.end());
  std::vector<std::int32_t> midpointIds(boundary.end());
  const std::size_t rows = nodes.size();
  const auto makeRoom = [this, rows](std::size_t midpoints) {
    nodes.reserve(rows + midpoints);
    nodes.resize(rows + midpoints);
  };
  const auto makeMidpoint = [this](int id, int a, int b) {
    const Node& first = nodes[static_cast<std::size_t>(a)];
    const Node& second = nodes[static_cast<std::size_t>(b)];
    Node& midpoint = nodes[static_cast<std::size_t>(id)];
    midpoint.id = id;
    midpoint.x = meshprobe::midpoints::middle(first.x, second.x);
    midpoint.y = meshprobe::midpoints::middle(first.y, second.y);
    midpoint.z = meshprobe::midpoints::middle(first.z, second.z);
  };
  meshprobe::midpoints::numberEdges(
      rows, boundary.end(),
      [&midpointIds](std::uint64_t slot) -> std::int32_t& { return midpointIds[slot]; },
      std::tie(elements, boundary), makeRoom, makeMidpoint);

  auto nextNew = static_cast<std::int32_t>(rows);
  appendMidpointIds(finiteelements, elements, midpointIds, nextNew);
  appendMidpointIds(bfes, boundary, midpointIds, nextNew);
}

std::vector<std::set<int>> MeshLoader::Get_neighbors() {
  const std::size_t entries = nodes.size() + 1;
  meshprobe::records::requireNodeIdsWithin(StoreRecords(finiteelements), "element table",
                                           static_cast<long long>(nodes.size()), "Get_neighbors");
  const meshprobe::IdTable records = meshprobe::records::idTableOf(finiteelements, 0);
  std::vector<std::set<int>> neighbors(entries);
  // Filled in ascending order, so that each insertion lands at the end of the tree.
  const auto fill = [&neighbors](std::size_t k, const std::vector<int>& ids) {
    std::set<int>& set = neighbors[k];
    for (const int id : ids) set.emplace_hint(set.end(), id);
  };
  meshprobe::adjacency::forEachNeighbourhood(records, entries, fill);
  return neighbors;
}

void MeshLoader::printNode(const Node& node) {
  std::cout << node;
}
void MeshLoader::printFE(const FiniteElement& fe) {
  std::cout << fe;
}
void MeshLoader::printBFE(const BoundaryFiniteElement& bfe) {
  std::cout << bfe;
}

std::set<int> MeshLoader::getBoundaryNodesId() {
  std::set<int> ids;
  for (const BoundaryFiniteElement& bfe : bfes)
    ids.insert(bfe.nodes_id.begin(), bfe.nodes_id.end());
  return ids;
}

const Node& MeshLoader::nodeAt(int id) const {
  if (id < 0 || static_cast<std::size_t>(id) >= nodes.size())
    throw std::out_of_range(geometry::nodeIdOutsideTable(id, nodes.size()));
  return nodes[static_cast<std::size_t>(id)];
}

double MeshLoader::len(const Edge& e) {
  const geometry::Point p = pointOf(nodeAt(e.node1));
  const geometry::Point q = pointOf(nodeAt(e.node2));
  return geometry::distance(p, q);
}

std::vector<double> MeshLoader::createplane(std::vector<Node>& points) {
  if (points.size() < 3) {
    throw std::invalid_argument("createplane needs three points, got " +
                                std::to_string(points.size()));
  }
  const geometry::Vector normal =
      geometry::planeNormal(pointOf(points[0]), pointOf(points[1]), pointOf(points[2]));
  return {normal.begin(), normal.end()};
}

double length(std::vector<double>& x) {
  if (x.size() < 3) {
    throw std::invalid_argument("length needs three components, got " + std::to_string(x.size()));
  }
  return geometry::norm(x.data());
}

bool MeshLoader::is_small(const FiniteElement& x) {
  const auto forEachEdge = [&x](auto visit) {
    for (const Edge& e : x.edges) visit(e.node1, e.node2);
  };
  return geometry::isSmall(x.edges.size(), forEachEdge, x.nodes_id,
                           [this](int id) { return pointOf(nodeAt(id)); });
}

double MeshLoader::volume(const FiniteElement& x) {
  return geometry::volumeOf(x.nodes_id, [this](int id) { return pointOf(nodeAt(id)); });
}
