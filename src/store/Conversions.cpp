#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mesh/RecordViews.h"
#include "meshprobe/CellKinds.h"
#include "meshprobe/HeldCells.h"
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
  void setDim(int value) { dim = value; }
};

// Sets what a load gives a record of position k besides its node ids.
void number(FiniteElement& record, std::size_t k, std::int32_t tag) {
  record.fe_id = static_cast<int>(k);
  record.mat_id = tag;
}
void number(BoundaryFiniteElement& record, std::size_t k, std::int32_t tag) {
  record.bfe_id = static_cast<int>(k);
  record.border_id = tag;
}

template <typename Record>
void appendRecords(const IdTable& table, const std::vector<std::int32_t>& tags,
                   std::vector<Record>& records) {
  records.reserve(records.size() + table.size());
  for (std::size_t k = 0; k < table.size(); ++k) {
    const Span<std::int32_t> ids = table[k];
    Record record{};
    record.nodes_id.assign(ids.begin(), ids.end());
    number(record, k, tags[k]);
    records.push_back(std::move(record));
  }
}

}  // namespace

Mesh toMesh(MeshLoader& store) {
  Mesh mesh;
  mesh.kindRule = CellKindRule::StoreRecords;
  const std::vector<Node>& nodes = store.Get_Nodes();
  mesh.coordinates.clear();
  mesh.coordinates.reserve(3 * nodes.size());
  mesh.summits.clear();
  mesh.summits.reserve(nodes.size());
  for (const Node& node : nodes) {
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

// The store holds tetrahedra and triangles (linear or quadratic, and NEU's padded triangles):
// a mesh with cells of other kinds, lines and vertices included, is refused, naming them.
void requireStoreKinds(const Mesh& mesh) {
  std::vector<CellCount> others;
  for (int dimension = 3; dimension >= 0; --dimension) {
    const KindCounts counts = countKinds(mesh, dimension);
    for (const CellKindInfo& info : cellKinds()) {
      const bool held = info.kind == CellKind::Tetrahedron ||
                        info.kind == CellKind::Tetrahedron10 || info.kind == CellKind::Triangle ||
                        info.kind == CellKind::Triangle6;
      if (info.dimension == dimension && !held && counts.of(info.kind) > 0)
        others.push_back({info.kind, counts.of(info.kind)});
    }
  }
  if (others.empty()) return;
  throw std::invalid_argument("the store holds tetrahedra and triangles; this mesh also has " +
                              describeCounts(others));
}

std::unique_ptr<MeshLoader> toStore(const Mesh& mesh) {
  records::checkedNodeRows(mesh);
  requireStoreKinds(mesh);
  records::checkedElements(mesh);
  records::checkedBoundary(mesh);

  auto store = std::make_unique<ConvertedStore>();
  std::vector<Node>& nodes = store->Get_Nodes();
  nodes.reserve(mesh.nodeCount());
  for (std::size_t k = 0; k < mesh.nodeCount(); ++k) {
    const double* p = mesh.point(k);
    nodes.push_back(Node{static_cast<int>(k), p[0], p[1], p[2], mesh.summits[k] != 0});
  }
  appendRecords(mesh.elements, mesh.materials, store->Get_FiniteElements());
  appendRecords(mesh.boundary, mesh.borders, store->Get_BFEs());
  // What a load leaves: the boundary records' width; -1 for records of differing lengths.
  store->setDim(mesh.boundary.width());
  return store;
}

}  // namespace meshprobe
