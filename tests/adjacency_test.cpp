// Node adjacency: one neighbour set per id from 0 to the node-table size, built from the element
// table alone, and the range that the element ids must keep.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "ThreadCount.h"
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

// Stores of many chunks of nodes and records, whose node ids follow the mesh or are shuffled
// (k -> k * 7919 mod the node count) so that neighbours lie far apart in id.
struct ManyChunks {
  const char* name;
  void (*fill)(TestStore& store);
};

int shuffledId(long long place, int nodes) {
  return 1 + static_cast<int>(place * 7919 % nodes);
}

// A box of n x n x n cubes, each cut into six tetrahedra around its main diagonal, every fifth
// cube also whole as a hexahedron (records of two lengths), the bottom's triangles with a
// border per row.
void fillBox(TestStore& store, int n, bool shuffled) {
  const int side = n + 1;
  const int nodes = side * side * side;
  store.addNodes(nodes);
  const auto id = [&](int i, int j, int k) {
    const long long place = i + side * (j + side * k);
    return shuffled ? shuffledId(place, nodes) : 1 + static_cast<int>(place);
  };
  constexpr int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int k = 0; k < n; ++k) {
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        for (const auto& axes : kAxes) {
          int at[3] = {i, j, k};
          std::vector<int> ids = {id(i, j, k)};
          for (const int axis : axes) {
            ++at[axis];
            ids.push_back(id(at[0], at[1], at[2]));
          }
          store.addElement(1 + k % 2, ids);
        }
        if ((i + j + k) % 5 != 0) continue;
        store.addElement(
            7, {id(i, j, k), id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k), id(i, j, k + 1),
                id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)});
      }
    }
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      store.addBoundaryElement(j % 3, {id(i, j, 0), id(i + 1, j, 0), id(i + 1, j + 1, 0)});
      store.addBoundaryElement(j % 3, {id(i, j, 0), id(i, j + 1, 0), id(i + 1, j + 1, 0)});
    }
  }
}

// A chain of segments through shuffled nodes: each node has two neighbours, so few ids per
// chunk of nodes, spread over the whole table.
void fillShuffledChain(TestStore& store) {
  constexpr int kNodes = 200000;
  store.addNodes(kNodes);
  for (int k = 0; k + 1 < kNodes; ++k)
    store.addElement(k % 4, {shuffledId(k, kNodes), shuffledId(k + 1, kNodes)});
  store.addBoundaryElement(1, {shuffledId(7, kNodes)});
  store.addBoundaryElement(2, {shuffledId(9, kNodes)});
}

// Get_neighbors, a line per node, and the queries, a line each, of the store at `threads`
// threads.
std::vector<std::string> answersAt(TestStore& store, int threads, int corner) {
  const testsupport::ThreadCount count(threads);
  std::vector<std::string> lines;
  const auto add = [&lines](const std::string& what, const auto& ids) {
    std::ostringstream line;
    line << what << ':';
    for (const int id : ids) line << ' ' << id;
    lines.push_back(line.str());
  };
  const Neighbours neighbours = store.Get_neighbors();
  for (std::size_t k = 0; k < neighbours.size(); ++k) add(std::to_string(k), neighbours[k]);
  const std::vector<int> around(neighbours[corner].begin(), neighbours[corner].end());
  EXPECT_FALSE(around.empty());
  add("by nodes", store.Get_FE_by_nodes(corner, around.front(), around.back()));
  add("by edge", store.Get_FE_by_edge(corner, around.back()));
  add("by material", store.Get_FE_by_material(1));
  add("by border", store.Get_BFE_by_border(1));
  add("nodes by border", store.Get_nodes_by_border(2));
  return lines;
}

class ManyChunksTest : public testing::TestWithParam<ManyChunks> {};

TEST_P(ManyChunksTest, AnswersAsOneThreadAtEveryThreadCount) {
  TestStore store;
  GetParam().fill(store);
  const int corner = static_cast<int>(store.Get_Nodes().size()) / 2;
  const std::vector<std::string> one = answersAt(store, 1, corner);
  for (const int threads : {2, 7}) {
    const std::vector<std::string> many = answersAt(store, threads, corner);
    ASSERT_EQ(many.size(), one.size());
    const auto differ = std::mismatch(many.begin(), many.end(), one.begin());
    EXPECT_TRUE(differ.first == many.end())
        << threads << " threads: \"" << *differ.first << "\", one: \"" << *differ.second << '"';
  }
}

const ManyChunks kManyChunks[] = {
    {"BoxNumberedAlong", [](TestStore& store) { fillBox(store, 25, false); }},
    {"BoxShuffled", [](TestStore& store) { fillBox(store, 25, true); }},
    {"ChainShuffled", fillShuffledChain},
};

INSTANTIATE_TEST_SUITE_P(Stores, ManyChunksTest, testing::ValuesIn(kManyChunks),
                         [](const testing::TestParamInfo<ManyChunks>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
