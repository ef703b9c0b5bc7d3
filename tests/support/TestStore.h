#pragma once

#include <string>
#include <utility>
#include <vector>

#include "meshprobe/MeshLoader.h"
#include "meshprobe/Structures.h"

namespace testsupport {

// An element record as a load builds it: ids and node ids, no edges yet.
inline FiniteElement makeElement(int feId, int matId, std::vector<int> nodeIds) {
  FiniteElement fe{};
  fe.fe_id = feId;
  fe.mat_id = matId;
  fe.nodes_id = std::move(nodeIds);
  return fe;
}

// A store filled by hand instead of from a file, through the same table accessors every user of
// MeshLoader has. It keeps the layout a load leaves: the placeholder node at index 0, node id k at
// index k, element and boundary element ids equal to their table positions.
class TestStore : public MeshLoader {
 public:
  void LoadMesh(const std::string&) override {}

  // Appends the node with the next id; the first call appends the placeholder node 0.
  int addNode(double x, double y, double z, bool summit = false) {
    std::vector<Node>& table = Get_Nodes();
    Node node{};
    node.id = static_cast<int>(table.size());
    node.x = x;
    node.y = y;
    node.z = z;
    node.is_summit = summit;
    table.push_back(node);
    return node.id;
  }

  // The placeholder node, then nodes 1 to count; node k lies at (k, 10k, 100k), so that every
  // node and every midpoint has coordinates of its own.
  void addNodes(int count) {
    if (Get_Nodes().empty()) addNode(0, 0, 0);
    for (int k = 0; k < count; ++k) {
      const double id = static_cast<double>(Get_Nodes().size());
      addNode(id, 10 * id, 100 * id);
    }
  }

  int addElement(int matId, std::vector<int> nodeIds) {
    std::vector<FiniteElement>& table = Get_FiniteElements();
    table.push_back(makeElement(static_cast<int>(table.size()), matId, std::move(nodeIds)));
    return table.back().fe_id;
  }

  int addBoundaryElement(int borderId, std::vector<int> nodeIds) {
    std::vector<BoundaryFiniteElement>& table = Get_BFEs();
    BoundaryFiniteElement bfe{};
    bfe.bfe_id = static_cast<int>(table.size());
    bfe.border_id = borderId;
    bfe.nodes_id = std::move(nodeIds);
    table.push_back(std::move(bfe));
    return table.back().bfe_id;
  }
};

}  // namespace testsupport
