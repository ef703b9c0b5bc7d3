// Node adjacency: one neighbour set per id from 0 to the node-table size, built from the element
// table alone, and the range that the element ids must keep.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "OutOfRangeCheck.h"
#include "TestStore.h"
#include "TestSupport.h"
#include "meshprobe/MeshLoader.h"

namespace {

using testsupport::operator<<;  // cases print by name

using testsupport::TestStore;
using Neighbours = std::vector<std::set<int>>;

struct AdjacencyCase {
  const char* name;
  std::function<void(TestStore&)> fill;
  Neighbours expected;
};

class AdjacencyTest : public testing::TestWithParam<AdjacencyCase> {};

TEST_P(AdjacencyTest, GivesOneSetPerIdUpToTheNodeTableSize) {
  const AdjacencyCase& c = GetParam();
  TestStore store;
  c.fill(store);
  EXPECT_EQ(store.Get_neighbors(), c.expected);
}

const AdjacencyCase kAdjacencyCases[] = {
    {"EmptyStoreGivesOneEmptySet", [](TestStore&) {}, {{}}},
    {"NodesWithoutElements", [](TestStore& store) { store.addNodes(3); }, {{}, {}, {}, {}, {}}},
    {"SingleTetrahedron",
     [](TestStore& store) {
       store.addNodes(4);
       store.addElement(1, {1, 2, 3, 4});
     },
     {{}, {2, 3, 4}, {1, 3, 4}, {1, 2, 4}, {1, 2, 3}, {}}},
    {"TwoTetrahedraSharingAFace",
     [](TestStore& store) {
       store.addNodes(5);
       store.addElement(1, {1, 2, 3, 4});
       store.addElement(1, {2, 3, 4, 5});
     },
     {{}, {2, 3, 4}, {1, 3, 4, 5}, {1, 2, 4, 5}, {1, 2, 3, 5}, {2, 3, 4}, {}}},
    {"IdListedTwiceIsNotItsOwnNeighbour",
     [](TestStore& store) {
       store.addNodes(4);
       store.addElement(1, {4, 1, 4, 2});
     },
     {{}, {2, 4}, {1, 4}, {}, {1, 2}, {}}},
    {"NodeOnlyInBoundaryElementsHasNoNeighbours",
     [](TestStore& store) {
       store.addNodes(5);
       store.addElement(1, {1, 2, 3, 4});
       store.addBoundaryElement(7, {3, 4, 5});
     },
     {{}, {2, 3, 4}, {1, 3, 4}, {1, 2, 4}, {1, 2, 3}, {}, {}}},
    // Boundary elements are not read, so even ids that name no node are no error there.
    {"BoundaryIdsAreNotRead",
     [](TestStore& store) {
       store.addNodes(2);
       store.addElement(1, {1, 2});
       store.addBoundaryElement(7, {-5, 99});
     },
     {{}, {2}, {1}, {}}},
    // Both ends of the range are usable: id 0 and the node-table size itself.
    {"IdsZeroAndNodeTableSize",
     [](TestStore& store) {
       store.addNodes(3);
       store.addElement(1, {0, 4, 1});
     },
     {{1, 4}, {0, 4}, {}, {}, {0, 1}}},
    // All ids of an element are related, not only the ends of its edges.
    {"AfterInsertionEveryIdOfTheElementIsRelated",
     [](TestStore& store) {
       store.addNodes(4);
       store.addElement(1, {1, 2, 3, 4});
       store.Insertion();
     },
     {{},
      {2, 3, 4, 5, 6, 7, 8, 9, 10},
      {1, 3, 4, 5, 6, 7, 8, 9, 10},
      {1, 2, 4, 5, 6, 7, 8, 9, 10},
      {1, 2, 3, 5, 6, 7, 8, 9, 10},
      {1, 2, 3, 4, 6, 7, 8, 9, 10},
      {1, 2, 3, 4, 5, 7, 8, 9, 10},
      {1, 2, 3, 4, 5, 6, 8, 9, 10},
      {1, 2, 3, 4, 5, 6, 7, 9, 10},
      {1, 2, 3, 4, 5, 6, 7, 8, 10},
      {1, 2, 3, 4, 5, 6, 7, 8, 9},
      {}}},
};

INSTANTIATE_TEST_SUITE_P(Stores, AdjacencyTest, testing::ValuesIn(kAdjacencyCases),
                         [](const testing::TestParamInfo<AdjacencyCase>& info) {
                           return std::string(info.param.name);
                         });

struct OutOfRangeCase {
  const char* name;
  int badId;
  int position;  // of the element that names badId, in the element table
};

class AdjacencyOutOfRangeTest : public testing::TestWithParam<OutOfRangeCase> {};

// Nodes 1 to 6 (node-table size 7, so ids 0 to 7 are usable); the faulty element stands at
// `position` among well-formed ones.
TEST_P(AdjacencyOutOfRangeTest, ThrowsNamingTableElementAndId) {
  const OutOfRangeCase& c = GetParam();
  TestStore store;
  store.addNodes(6);
  for (int position = 0; position < 4; ++position) {
    if (position == c.position) {
      store.addElement(1, {1, 2, c.badId, 3});
    } else {
      store.addElement(1, {3, 4, 5, 6});
    }
  }
  testsupport::expectOutOfRangeNaming([&] { store.Get_neighbors(); }, "element table", c.position,
                                      c.badId);
}

const OutOfRangeCase kOutOfRangeCases[] = {
    {"MinusOne", -1, 2},        {"JustAboveTheNodeTableSize", 8, 3}, {"FarAbove", 1000, 1},
    {"LargestInt", INT_MAX, 2}, {"SmallestInt", INT_MIN, 1},
};

INSTANTIATE_TEST_SUITE_P(Ids, AdjacencyOutOfRangeTest, testing::ValuesIn(kOutOfRangeCases),
                         [](const testing::TestParamInfo<OutOfRangeCase>& info) {
                           return std::string(info.param.name);
                         });

// The relation that the elements define, pair by pair, without going through Get_neighbors.
bool shareAnElement(MeshLoader& store, int a, int b) {
  for (const FiniteElement& fe : store.Get_FiniteElements()) {
    bool hasA = false;
    bool hasB = false;
    for (const int id : fe.nodes_id) {
      hasA = hasA || id == a;
      hasB = hasB || id == b;
    }
    if (hasA && hasB) return true;
  }
  return false;
}

void expectRelationOfTheElements(MeshLoader& store) {
  const Neighbours neighbours = store.Get_neighbors();
  ASSERT_EQ(neighbours.size(), store.Get_Nodes().size() + 1);
  const int last = static_cast<int>(neighbours.size()) - 1;
  for (int a = 0; a <= last; ++a) {
    for (int b = 0; b <= last; ++b) {
      const bool related = neighbours[a].count(b) != 0;
      EXPECT_EQ(related, neighbours[b].count(a) != 0) << a << " and " << b << ": not symmetric";
      EXPECT_EQ(related, a != b && shareAnElement(store, a, b)) << a << " and " << b;
    }
  }
}

std::unique_ptr<MeshLoader> loadSample(const std::string& relativePath) {
  return testsupport::loadMesh(testsupport::sourceDir() + "/" + relativePath);
}

class SampleMeshAdjacencyTest : public testing::TestWithParam<const char*> {};

TEST_P(SampleMeshAdjacencyTest, IsTheSymmetricRelationOfTheElements) {
  const std::unique_ptr<MeshLoader> loader = loadSample(GetParam());
  expectRelationOfTheElements(*loader);
}

TEST_P(SampleMeshAdjacencyTest, StaysTheRelationOfTheElementsAfterInsertion) {
  const std::unique_ptr<MeshLoader> loader = loadSample(GetParam());
  loader->Insertion();
  expectRelationOfTheElements(*loader);
}

// Node 8 of the sample lies in elements 3 (2 1 7 8) and 5 (2 3 8 7) only.
TEST_P(SampleMeshAdjacencyTest, NodeEightOfTheSample) {
  const std::unique_ptr<MeshLoader> loader = loadSample(GetParam());
  const Neighbours neighbours = loader->Get_neighbors();
  ASSERT_EQ(neighbours.size(), 14u);
  EXPECT_EQ(neighbours[8], (std::set<int>{1, 2, 3, 7}));
}

INSTANTIATE_TEST_SUITE_P(Sample, SampleMeshAdjacencyTest,
                         testing::Values("myfile.aneu", "meshes/myfile.neu"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "Aneu" : "Neu");
                         });

}  // namespace
