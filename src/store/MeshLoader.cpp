#include "meshprobe/MeshLoader.h"

#include <cstddef>
#include <iostream>
#include <stdexcept>
#include <string>

#include "mesh/ElementGeometry.h"
#include "mesh/MidpointInsertion.h"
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

template <typename Table>
std::size_t edgeEntriesAfterInsertion(const Table& table) {
  std::size_t entries = 0;
  for (const FiniteElement& element : table)
    entries += element.edges.size() + meshprobe::midpoints::pairsOf(element.nodes_id.size());
  return entries;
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

  meshprobe::midpoints::MidpointMaker<meshprobe::midpoints::StoreNodes> maker(
      meshprobe::midpoints::StoreNodes(nodes),
      edgeEntriesAfterInsertion(finiteelements) + edgeEntriesAfterInsertion(bfes));
  const auto addAllMidpoints = [&](auto& table) {
    meshprobe::midpoints::addMidpointsInOrder(StoreRecords(table), maker, [&](std::size_t k) {
      FiniteElement& cur = table[k];
      const std::size_t ownIds = cur.nodes_id.size();
      cur.get_edges();
      cur.nodes_id.reserve(ownIds + cur.edges.size());
      for (Edge& e : cur.edges) {
        const meshprobe::midpoints::Midpoint midpoint = maker.midpointOf(e.node1, e.node2);
        if (midpoint.made) e.baby = midpoint.id;
        cur.nodes_id.push_back(midpoint.id);
      }
    });
  };
  addAllMidpoints(finiteelements);
  addAllMidpoints(bfes);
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
