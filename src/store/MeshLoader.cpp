#include "meshprobe/MeshLoader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

#include "store/EdgeMidpointTable.h"

namespace {

// Every query walks its table once: a linear search for the next match from the position after
// the previous one, so each element is tested once and contributes at most once.
template <typename Table, typename Matches, typename Contribute>
void scan(const Table& table, Matches matches, Contribute contribute) {
  for (auto position = table.begin(); position != table.end(); ++position) {
    position = std::find_if(position, table.end(), matches);
    if (position == table.end()) return;
    contribute(*position);
  }
}

bool holds(const FiniteElement& element, int id) {
  return std::find(element.nodes_id.begin(), element.nodes_id.end(), id) != element.nodes_id.end();
}

std::string outOfRange(const char* operation, const char* tableName, std::size_t position,
                       long long id, const std::string& range) {
  return std::string(operation) + ": the element at position " + std::to_string(position) +
         " of the " + tableName + " names node id " + std::to_string(id) + ", outside " + range;
}

// Throws std::out_of_range for the first node id of `table` outside [0, last], so that no
// operation uses an id that names no node as an index.
template <typename Table>
void requireNodeIdsWithin(const Table& table, const char* tableName, long long last,
                          const char* operation, bool withEdges) {
  const std::string range = "0.." + std::to_string(last);
  const auto inRange = [last](int id) { return id >= 0 && id <= last; };
  for (std::size_t position = 0; position < table.size(); ++position) {
    const FiniteElement& element = table[position];
    for (const int id : element.nodes_id) {
      if (!inRange(id))
        throw std::out_of_range(outOfRange(operation, tableName, position, id, range));
    }
    if (!withEdges) continue;
    for (const Edge& edge : element.edges) {
      const int id = inRange(edge.node1) ? edge.node2 : edge.node1;
      if (!inRange(id))
        throw std::out_of_range(outOfRange(operation, tableName, position, id, range));
    }
  }
}

template <typename Table>
std::size_t edgeEntriesAfterInsertion(const Table& table) {
  std::size_t entries = 0;
  for (const FiniteElement& element : table) {
    const std::size_t count = element.nodes_id.size();
    entries += element.edges.size() + (count < 2 ? 0 : count * (count - 1) / 2);
  }
  return entries;
}

// Every element's node ids as one record of a flat array, its id count first, so that the
// neighbour search reads one short run of ids per element instead of an element and then its
// id vector, two cache misses apart. `start` counts, for every node id, the records that list
// it: records naming node k are the (start[k + 1] - start[k]) of node k.
struct ElementRecords {
  std::vector<int> ids;
  std::vector<std::size_t> start;

  ElementRecords(const std::vector<FiniteElement>& elements, std::size_t entries)
      : start(entries + 1, 0) {
    std::size_t size = 0;
    for (const FiniteElement& fe : elements) size += 1 + fe.nodes_id.size();
    ids.reserve(size);
    for (const FiniteElement& fe : elements) {
      ids.push_back(static_cast<int>(fe.nodes_id.size()));
      for (const int a : fe.nodes_id) {
        ids.push_back(a);
        ++start[static_cast<std::size_t>(a) + 1];
      }
    }
    for (std::size_t k = 1; k <= entries; ++k) start[k] += start[k - 1];
  }
};

// `Offset` holds a position in the records: 32 bits wherever they suffice, which halves the
// memory of the index from each node to its records.
template <typename Offset>
std::vector<std::set<int>> neighbourSets(const ElementRecords& records, std::size_t entries) {
  const std::vector<int>& ids = records.ids;
  const std::vector<std::size_t>& start = records.start;
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  std::vector<Offset> recordsOf(start[entries]);
  for (std::size_t at = 0; at < ids.size(); at += 1 + static_cast<std::size_t>(ids[at])) {
    const auto count = static_cast<std::size_t>(ids[at]);
    for (std::size_t i = 1; i <= count; ++i)
      recordsOf[fill[static_cast<std::size_t>(ids[at + i])]++] = static_cast<Offset>(at);
  }

  // Each node's distinct neighbours are gathered with a mark per id (seenBy[b] == k once b is
  // taken for node k, node k itself marked first), sorted, and filled into the set in ascending
  // order, so that each insertion lands at the end of the tree.
  std::vector<std::size_t> seenBy(entries, entries);
  std::vector<int> distinct;
  std::vector<std::set<int>> neighbors(entries);
  for (std::size_t k = 0; k < entries; ++k) {
    distinct.clear();
    seenBy[k] = k;
    for (std::size_t r = start[k]; r != start[k + 1]; ++r) {
      const std::size_t at = recordsOf[r];
      const auto count = static_cast<std::size_t>(ids[at]);
      for (std::size_t i = 1; i <= count; ++i) {
        const int b = ids[at + i];
        const auto id = static_cast<std::size_t>(b);
        if (seenBy[id] == k) continue;
        seenBy[id] = k;
        distinct.push_back(b);
      }
    }
    std::sort(distinct.begin(), distinct.end());
    for (const int id : distinct) neighbors[k].emplace_hint(neighbors[k].end(), id);
  }
  return neighbors;
}

}  // namespace

std::vector<int> MeshLoader::Get_FE_by_nodes(int id1, int id2, int id3) {
  std::vector<int> found;
  scan(
      finiteelements,
      [=](const FiniteElement& fe) { return holds(fe, id1) && holds(fe, id2) && holds(fe, id3); },
      [&](const FiniteElement& fe) { found.push_back(fe.fe_id); });
  return found;
}

std::vector<int> MeshLoader::Get_FE_by_edge(int id1, int id2) {
  std::vector<int> found;
  scan(
      finiteelements, [=](const FiniteElement& fe) { return holds(fe, id1) && holds(fe, id2); },
      [&](const FiniteElement& fe) { found.push_back(fe.fe_id); });
  return found;
}

std::set<int> MeshLoader::Get_nodes_by_border(int id) {
  std::set<int> found;
  scan(
      bfes, [=](const BoundaryFiniteElement& bfe) { return bfe.border_id == id; },
      [&](const BoundaryFiniteElement& bfe) {
        found.insert(bfe.nodes_id.begin(), bfe.nodes_id.end());
      });
  return found;
}

std::vector<int> MeshLoader::Get_FE_by_material(int id) {
  std::vector<int> found;
  scan(
      finiteelements, [=](const FiniteElement& fe) { return fe.mat_id == id; },
      [&](const FiniteElement& fe) { found.push_back(fe.fe_id); });
  return found;
}

std::vector<int> MeshLoader::Get_BFE_by_border(int id) {
  std::vector<int> found;
  scan(
      bfes, [=](const BoundaryFiniteElement& bfe) { return bfe.border_id == id; },
      [&](const BoundaryFiniteElement& bfe) { found.push_back(bfe.bfe_id); });
  return found;
}

void MeshLoader::Insertion() {
  const auto lastIndex = static_cast<long long>(nodes.size()) - 1;
  requireNodeIdsWithin(finiteelements, "element table", lastIndex, "Insertion", true);
  requireNodeIdsWithin(bfes, "boundary table", lastIndex, "Insertion", true);

  // A conforming tetrahedral mesh has about one distinct edge for every five edge entries. The
  // node table is reserved for that many midpoints once, instead of being copied at each
  // doubling; a mesh with more distinct edges grows the table as usual from there.
  const std::size_t expectedEdges =
      (edgeEntriesAfterInsertion(finiteelements) + edgeEntriesAfterInsertion(bfes)) / 4;
  EdgeMidpointTable inserted(expectedEdges);
  nodes.reserve(nodes.size() + expectedEdges);

  const auto addMidpoints = [&](FiniteElement& cur) {
    const std::size_t ownIds = cur.nodes_id.size();
    cur.get_edges();
    cur.nodes_id.reserve(ownIds + cur.edges.size());
    for (Edge& e : cur.edges) {
      const int fresh = static_cast<int>(nodes.size());
      const int known = inserted.findOrInsert(e.node1, e.node2, fresh);
      if (known != EdgeMidpointTable::kAbsent) {
        cur.nodes_id.push_back(known);
        continue;
      }
      const Node& first = nodes[static_cast<std::size_t>(e.node1)];
      const Node& second = nodes[static_cast<std::size_t>(e.node2)];
      Node midpoint{};
      midpoint.id = fresh;
      midpoint.x = (first.x + second.x) / 2;
      midpoint.y = (first.y + second.y) / 2;
      midpoint.z = (first.z + second.z) / 2;
      e.baby = fresh;
      nodes.push_back(midpoint);
      cur.nodes_id.push_back(fresh);
    }
  };
  // The edges of an element a few places ahead are prefetched while this one is worked on, so
  // that its lookups find their slots in the cache.
  constexpr std::size_t kPrefetchDistance = 4;
  const auto prefetchEdges = [&](const FiniteElement& ahead) {
    const std::vector<int>& ids = ahead.nodes_id;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      for (std::size_t j = i + 1; j < ids.size(); ++j) inserted.prefetch(ids[i], ids[j]);
    }
  };
  const auto addAllMidpoints = [&](auto& table) {
    for (std::size_t k = 0; k < table.size(); ++k) {
      if (k + kPrefetchDistance < table.size()) prefetchEdges(table[k + kPrefetchDistance]);
      addMidpoints(table[k]);
    }
  };
  addAllMidpoints(finiteelements);
  addAllMidpoints(bfes);
}

std::vector<std::set<int>> MeshLoader::Get_neighbors() {
  const std::size_t entries = nodes.size() + 1;
  requireNodeIdsWithin(finiteelements, "element table", static_cast<long long>(nodes.size()),
                       "Get_neighbors", false);

  const ElementRecords records(finiteelements, entries);
  if (records.ids.size() <= std::numeric_limits<std::uint32_t>::max())
    return neighbourSets<std::uint32_t>(records, entries);
  return neighbourSets<std::size_t>(records, entries);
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
  if (id < 0 || static_cast<std::size_t>(id) >= nodes.size()) {
    throw std::out_of_range("node id " + std::to_string(id) +
                            " is not an index of the node table (size " +
                            std::to_string(nodes.size()) + ")");
  }
  return nodes[static_cast<std::size_t>(id)];
}

double MeshLoader::len(const Edge& e) {
  const Node& p = nodeAt(e.node1);
  const Node& q = nodeAt(e.node2);
  const double dx = p.x - q.x;
  const double dy = p.y - q.y;
  const double dz = p.z - q.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::vector<double> MeshLoader::createplane(std::vector<Node>& points) {
  if (points.size() < 3) {
    throw std::invalid_argument("createplane needs three points, got " +
                                std::to_string(points.size()));
  }
  const Node& p0 = points[0];
  const Node& p1 = points[1];
  const Node& p2 = points[2];
  const double pq[3] = {p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
  const double pr[3] = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
  return {pq[1] * pr[2] - pq[2] * pr[1], pq[2] * pr[0] - pq[0] * pr[2],
          pq[0] * pr[1] - pq[1] * pr[0]};
}

double length(std::vector<double>& x) {
  if (x.size() < 3) {
    throw std::invalid_argument("length needs three components, got " + std::to_string(x.size()));
  }
  return std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
}

bool MeshLoader::is_small(const FiniteElement& x) {
  if (x.edges.empty()) throw std::invalid_argument("is_small needs the element's edge list");
  Edge mini = x.edges.front();
  for (const Edge& e : x.edges) {
    if (len(mini) > len(e)) mini = e;
  }
  std::vector<Node> plane1{nodeAt(mini.node1)};
  std::vector<Node> plane2{nodeAt(mini.node2)};
  for (const int id : x.nodes_id) {
    if (id == mini.node1 || id == mini.node2) continue;
    plane1.push_back(nodeAt(id));
    plane2.push_back(nodeAt(id));
  }
  if (plane1.size() < 3) {
    throw std::invalid_argument(
        "is_small needs two node ids besides the ends of the shortest edge, got " +
        std::to_string(plane1.size() - 1));
  }
  std::vector<double> first = createplane(plane1);
  std::vector<double> second = createplane(plane2);
  const double dot = first[0] * second[0] + first[1] * second[1] + first[2] * second[2];
  const double cos = std::fabs(dot / (length(first) * length(second)));
  return cos > std::sqrt(3.0) / 2.0;
}

double MeshLoader::volume(const FiniteElement& x) {
  if (x.nodes_id.size() < 4) {
    throw std::invalid_argument("volume needs four node ids, got " +
                                std::to_string(x.nodes_id.size()));
  }
  const Node& p3 = nodeAt(x.nodes_id[3]);
  const auto row = [&](int id) {
    const Node& p = nodeAt(id);
    return std::vector<double>{p.x - p3.x, p.y - p3.y, p.z - p3.z};
  };
  const std::vector<double> sp[3] = {row(x.nodes_id[0]), row(x.nodes_id[1]), row(x.nodes_id[2])};
  const double a = sp[0][0], b = sp[0][1], c = sp[0][2];
  const double d = sp[1][0], e = sp[1][1], f = sp[1][2];
  const double g = sp[2][0], h = sp[2][1], k = sp[2][2];
  const double det = a * e * k + b * f * g + c * d * h - c * e * g - b * d * k - a * f * h;
  return det / 6;
}
