// Conversions between the store and the compact mesh, for stores edited by hand (records of
// differing lengths, summit flags that no load would set) and for compact meshes built by hand;
// and the operations' refusal of a compact mesh whose tables disagree in size.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "StoreComparison.h"
#include "TestStore.h"
#include "meshprobe/MeshOperations.h"

namespace {

using testsupport::TestStore;

// Six nodes, records of 4, 10, 0, 2 and 4 ids, boundary records of 3 and 6; node 5 is marked as a
// summit by hand although no boundary record names it.
void fillRaggedStore(TestStore& store) {
  store.addNodes(6);
  store.Get_Nodes()[5].is_summit = true;
  store.addElement(1, {1, 2, 3, 4});
  store.addElement(2, {1, 2, 3, 4, 5, 6, 1, 2, 3, 4});
  store.addElement(3, {});
  store.addElement(1, {6, 2});
  store.addElement(-4, {2, 3, 4, 5});
  store.addBoundaryElement(7, {1, 2, 3});
  store.addBoundaryElement(8, {6, 5, 4, 3, 2, 1});
}

TEST(StoreToMesh, KeepsRaggedRecordsAndEveryFlag) {
  TestStore store;
  fillRaggedStore(store);
  const meshprobe::Mesh mesh = meshprobe::toMesh(store);
  EXPECT_FALSE(mesh.elements.uniform());
  EXPECT_EQ(mesh.elements.width(), -1);
  EXPECT_EQ(mesh.elements.offsets(), (std::vector<std::int64_t>{0, 4, 14, 14, 16, 20}));
  EXPECT_EQ(mesh.boundary.offsets(), (std::vector<std::int64_t>{0, 3, 9}));
  EXPECT_EQ(mesh.summits, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(comparison::tableDifference(mesh, store), "");

  const std::unique_ptr<MeshLoader> back = meshprobe::toStore(mesh);
  EXPECT_EQ(comparison::tableDifference(mesh, *back), "");
  EXPECT_EQ(back->Get_dim(), -1);  // no one boundary width
}

TEST(StoreToMesh, RaggedMeshesAnswerAndRefineAsTheStore) {
  TestStore store;
  fillRaggedStore(store);
  const meshprobe::Mesh mesh = meshprobe::toMesh(store);
  EXPECT_EQ(comparison::operationDifference(mesh, store), "");
  EXPECT_EQ(comparison::refinementDifference(mesh, store), "");
}

TEST(MeshToStore, RoundTripsAMeshBuiltByHand) {
  meshprobe::Mesh mesh;
  mesh.coordinates = {0, 0, 0, 1, 2, 3, -1, 0.5, 1e300, 4, 4, 4};
  mesh.summits = {0, 1, 0, 1};
  mesh.elements = meshprobe::IdTable(2);
  mesh.elements.append(std::vector<std::int32_t>{1, 2}.data(), 2);
  mesh.elements.append(std::vector<std::int32_t>{3, 1, 2}.data(), 3);  // now ragged
  mesh.materials = {5, 6};
  mesh.boundary = meshprobe::IdTable(0);
  mesh.boundary.append(nullptr, 0);
  mesh.borders = {9};

  const std::unique_ptr<MeshLoader> store = meshprobe::toStore(mesh);
  EXPECT_EQ(comparison::tableDifference(mesh, *store), "");
  EXPECT_EQ(store->Get_dim(), 0);
  EXPECT_EQ(comparison::meshDifference(meshprobe::toMesh(*store), mesh), "");
}

TEST(MeshToStore, RefusesToLoadAFile) {
  const std::unique_ptr<MeshLoader> store = meshprobe::toStore(meshprobe::Mesh());
  EXPECT_THROW(store->LoadMesh("mesh.aneu"), std::logic_error);
}

// A mesh whose tables disagree in size would make the operations read past a table.
TEST(InconsistentMesh, IsRefusedBeforeAnythingIsRead) {
  meshprobe::Mesh fewerMaterials;
  fewerMaterials.elements.append(std::vector<std::int32_t>{0, 0, 0, 0}.data(), 4);
  meshprobe::Mesh fewerCoordinates;
  fewerCoordinates.summits.push_back(0);
  for (const meshprobe::Mesh* mesh : {&fewerMaterials, &fewerCoordinates}) {
    meshprobe::Mesh copy = *mesh;
    EXPECT_THROW(meshprobe::toStore(*mesh), std::invalid_argument);
    EXPECT_THROW(meshprobe::refine(copy), std::invalid_argument);
    EXPECT_THROW(meshprobe::neighbours(*mesh), std::invalid_argument);
    EXPECT_EQ(copy.coordinates, mesh->coordinates);
    EXPECT_EQ(copy.elements.ids(), mesh->elements.ids());
  }
  EXPECT_THROW(meshprobe::elementsByMaterial(fewerMaterials, 0), std::invalid_argument);
  EXPECT_THROW(meshprobe::volumes(fewerCoordinates), std::invalid_argument);
}

TEST(CompactRefine, RefusesRecordsWhoseRefinedWidthNoTableHolds) {
  meshprobe::Mesh mesh;
  mesh.elements = meshprobe::IdTable(70000);
  mesh.elements.append(std::vector<std::int32_t>(70000, 0).data(), 70000);
  mesh.materials.push_back(1);
  const meshprobe::Mesh before = mesh;
  EXPECT_THROW(meshprobe::refine(mesh), std::length_error);
  EXPECT_EQ(comparison::meshDifference(mesh, before), "");
}

TEST(CompactGeometry, RefusesAnElementThatIsNotInTheTable) {
  const meshprobe::Mesh mesh;
  EXPECT_THROW(meshprobe::volume(mesh, 0), std::out_of_range);
  EXPECT_THROW(meshprobe::isFlat(mesh, 0), std::out_of_range);
}

}  // namespace
