/*
 * Copies a mesh between two layouts: a store holding one record object per node, element and
 * boundary element, and a compact mesh of flat arrays and id tables. Both directions take nodes,
 * then elements, then boundary elements, and keep their order, so row k on one side is row k on
 * the other. Towards the store, the tables are checked first and each record's own id is set from
 * its row.
 */
#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mesh/RecordViews.h"
#include "meshprobe/MeshLoader.h"
#include "meshprobe/MeshOperations.h"

namespace meshprobe {
namespace {

// The store that a compact mesh becomes: it is filled by the conversion, not from a file.
class ConvertedStore final : public MeshLoader {
 public:
  void LoadMesh(const std::string& fileName) override {
    throw std::logic_error(fileName +
                           ": a store made from a compact mesh is not loaded from a file; load "
                           "it with AneuMeshLoader or NeuMeshLoader");
  }
  // The inherited dim is what Get_dim reports, and toMesh reads it back as the boundary width.
  void setDim(int value) { dim = value; }
};

template <typename Record>
Record recordOf(Span<std::int32_t> ids) {
  Record record{};
  record.nodes_id.assign(ids.begin(), ids.end());
  return record;
}

}  // namespace

Mesh toMesh(MeshLoader& store) {
  Mesh mesh;
  const std::vector<Node>& nodes = store.Get_Nodes();
  mesh.coordinates.clear();
  mesh.coordinates.reserve(3 * nodes.size());
  mesh.summits.clear();
  mesh.summits.reserve(nodes.size());
  for (const Node& node : nodes) {
    // Three values per node, so node k starts at 3 * k: node 2 fills entries 6 to 8.
    mesh.coordinates.insert(mesh.coordinates.end(), {node.x, node.y, node.z});
    mesh.summits.push_back(node.is_summit ? 1 : 0);
  }
  const std::vector<FiniteElement>& elements = store.Get_FiniteElements();
  mesh.elements = records::idTableOf(elements, 4);
  mesh.materials.reserve(elements.size());
  for (const FiniteElement& element : elements) mesh.materials.push_back(element.mat_id);
  const std::vector<BoundaryFiniteElement>& boundary = store.Get_BFEs();
  // A load leaves the boundary records' width in dim, also when there are none.
  mesh.boundary = records::idTableOf(boundary, std::max(0, store.Get_dim()));
  mesh.borders.reserve(boundary.size());
  for (const BoundaryFiniteElement& bfe : boundary) mesh.borders.push_back(bfe.border_id);
  return mesh;
}

std::unique_ptr<MeshLoader> toStore(const Mesh& mesh) {
  // All three checks run before the store is made, so a mesh they refuse by throwing leaves
  // nothing half built; the loops below then index the per-row arrays without testing bounds.
  records::checkedNodeRows(mesh);
  records::checkedElements(mesh);
  records::checkedBoundary(mesh);

  auto store = std::make_unique<ConvertedStore>();
  std::vector<Node>& nodes = store->Get_Nodes();
  nodes.reserve(mesh.nodeCount());
  for (std::size_t k = 0; k < mesh.nodeCount(); ++k) {
    const double* p = mesh.point(k);
    // Any nonzero flag counts as a summit, so a 2 here would come back from toMesh as 1.
    nodes.push_back(Node{static_cast<int>(k), p[0], p[1], p[2], mesh.summits[k] != 0});
  }
  std::vector<FiniteElement>& elements = store->Get_FiniteElements();
  elements.reserve(mesh.elements.size());
  for (std::size_t k = 0; k < mesh.elements.size(); ++k) {
    elements.push_back(recordOf<FiniteElement>(mesh.elements[k]));
    elements.back().fe_id = static_cast<int>(k);
    elements.back().mat_id = mesh.materials[k];
  }
  std::vector<BoundaryFiniteElement>& boundary = store->Get_BFEs();
  boundary.reserve(mesh.boundary.size());
  for (std::size_t k = 0; k < mesh.boundary.size(); ++k) {
    boundary.push_back(recordOf<BoundaryFiniteElement>(mesh.boundary[k]));
    boundary.back().bfe_id = static_cast<int>(k);
    boundary.back().border_id = mesh.borders[k];
  }
  // What a load leaves: the boundary records' width; -1 for records of differing lengths.
  store->setDim(mesh.boundary.width());
  return store;
}

}  // namespace meshprobe
