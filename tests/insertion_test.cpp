// Edge midpoint insertion: one midpoint node per distinct edge, numbered in the order the edges
// are first met (element pass, then boundary pass), and a failing call that changes nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "MeshFixtures.h"
#include "OutOfRangeCheck.h"
#include "TestStore.h"
#include "TestSupport.h"
#include "meshprobe/MeshLoader.h"
#include "meshprobe/MeshOperations.h"

namespace {

using testsupport::operator<<;  // cases print by name

using testsupport::TestStore;
using IdLists = std::vector<std::vector<int>>;

struct Midpoint {
  int id;
  int end1;
  int end2;
};

struct InsertionCase {
  const char* name;
  std::function<void(TestStore&)> fill;
  IdLists elements;    // nodes_id of every element afterwards
  IdLists boundaries;  // nodes_id of every boundary element afterwards
  std::size_t nodeTableSize;
  std::vector<Midpoint> midpoints;  // some midpoint nodes and the ends they lie between
};

IdLists nodeIdsOf(const std::vector<FiniteElement>& table) {
  IdLists lists;
  for (const FiniteElement& fe : table) lists.push_back(fe.nodes_id);
  return lists;
}

IdLists nodeIdsOf(const std::vector<BoundaryFiniteElement>& table) {
  IdLists lists;
  for (const BoundaryFiniteElement& bfe : table) lists.push_back(bfe.nodes_id);
  return lists;
}

class InsertionTest : public testing::TestWithParam<InsertionCase> {};

TEST_P(InsertionTest, ExtendsEveryElementWithItsMidpointIds) {
  const InsertionCase& c = GetParam();
  TestStore store;
  c.fill(store);
  store.Insertion();
  EXPECT_EQ(nodeIdsOf(store.Get_FiniteElements()), c.elements);
  EXPECT_EQ(nodeIdsOf(store.Get_BFEs()), c.boundaries);
  EXPECT_EQ(store.Get_Nodes().size(), c.nodeTableSize);
}

TEST_P(InsertionTest, PutsEachMidpointHalfwayBetweenItsEnds) {
  const InsertionCase& c = GetParam();
  TestStore store;
  c.fill(store);
  store.Insertion();
  const std::vector<Node>& nodes = store.Get_Nodes();
  for (const Midpoint& m : c.midpoints) {
    ASSERT_LT(static_cast<std::size_t>(m.id), nodes.size());
    const Node& mid = nodes[static_cast<std::size_t>(m.id)];
    const Node& a = nodes[static_cast<std::size_t>(m.end1)];
    const Node& b = nodes[static_cast<std::size_t>(m.end2)];
    EXPECT_EQ(mid.x, (a.x + b.x) / 2) << "midpoint " << m.id;
    EXPECT_EQ(mid.y, (a.y + b.y) / 2) << "midpoint " << m.id;
    EXPECT_EQ(mid.z, (a.z + b.z) / 2) << "midpoint " << m.id;
  }
}

// The new nodes form one gap-free run behind the old ones, node id k at index k, none a summit.
TEST_P(InsertionTest, AppendsTheMidpointsAsOneRunOfIds) {
  const InsertionCase& c = GetParam();
  TestStore store;
  c.fill(store);
  const std::size_t before = store.Get_Nodes().size();
  store.Insertion();
  const std::vector<Node>& nodes = store.Get_Nodes();
  for (std::size_t k = before; k < nodes.size(); ++k) {
    EXPECT_EQ(nodes[k].id, static_cast<int>(k));
    EXPECT_FALSE(nodes[k].is_summit) << "node " << k;
  }
}

// Nodes made by addNodes lie at (k, 10k, 100k), so each midpoint has coordinates of its own.
const InsertionCase kInsertionCases[] = {
    {"EmptyStore", [](TestStore&) {}, {}, {}, 0, {}},
    {"NodesOnly", [](TestStore& store) { store.addNodes(3); }, {}, {}, 4, {}},
    // Worked example: 5 nodes, midpoint ids from 6.
    //   element 0, 1 2 3 4: 12->6 13->7 14->8 23->9 24->10 34->11
    //   element 1, 2 3 4 5: 23=9 24=10 25->12 34=11 35->13 45->14
    //   boundary 0, 1 2 3:  12=6 13=7 23=9
    {"WorkedExample",
     [](TestStore& store) {
       store.addNodes(5);
       store.addElement(1, {1, 2, 3, 4});
       store.addElement(1, {2, 3, 4, 5});
       store.addBoundaryElement(1, {1, 2, 3});
     },
     {{1, 2, 3, 4, 6, 7, 8, 9, 10, 11}, {2, 3, 4, 5, 9, 10, 12, 11, 13, 14}},
     {{1, 2, 3, 6, 7, 9}},
     15,
     {{6, 1, 2}, {9, 2, 3}, {11, 3, 4}, {12, 2, 5}, {13, 3, 5}, {14, 4, 5}}},
    // Element 1 listed as 5 4 3 2: 54->12 53->13 52->14 43=11 42=10 32=9.
    {"WorkedExampleSecondElementReversed",
     [](TestStore& store) {
       store.addNodes(5);
       store.addElement(1, {1, 2, 3, 4});
       store.addElement(1, {5, 4, 3, 2});
       store.addBoundaryElement(1, {1, 2, 3});
     },
     {{1, 2, 3, 4, 6, 7, 8, 9, 10, 11}, {5, 4, 3, 2, 12, 13, 14, 11, 10, 9}},
     {{1, 2, 3, 6, 7, 9}},
     15,
     {{9, 2, 3}, {10, 2, 4}, {12, 5, 4}, {13, 5, 3}, {14, 5, 2}}},
    {"SingleTetrahedron",
     [](TestStore& store) {
       store.addNodes(4);
       store.addElement(1, {1, 2, 3, 4});
     },
     {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
     {},
     11,
     {{5, 1, 2}, {6, 1, 3}, {7, 1, 4}, {8, 2, 3}, {9, 2, 4}, {10, 3, 4}}},
    // The shared face 2 3 4 comes in another order in element 1; 9 midpoints, not 12.
    //   element 1, 4 2 5 3: 42=10 45->12 43=11 25->13 23=9 53->14
    {"TwoTetrahedraSharingAFace",
     [](TestStore& store) {
       store.addNodes(5);
       store.addElement(1, {1, 2, 3, 4});
       store.addElement(1, {4, 2, 5, 3});
     },
     {{1, 2, 3, 4, 6, 7, 8, 9, 10, 11}, {4, 2, 5, 3, 10, 12, 11, 13, 9, 14}},
     {},
     15,
     {{12, 4, 5}, {13, 2, 5}, {14, 5, 3}}},
    // Boundary 2 4 3 over the tetrahedron's edges: 24=9 23=8 43=10, no new node.
    {"BoundaryTriangleOverElementEdgesAddsNoNode",
     [](TestStore& store) {
       store.addNodes(4);
       store.addElement(1, {1, 2, 3, 4});
       store.addBoundaryElement(1, {2, 4, 3});
     },
     {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
     {{2, 4, 3, 9, 8, 10}},
     11,
     {}},
    // Node 5 lies in boundary elements only; its edges get midpoints after all elements.
    //   element 0, 1 2 3 4: 12->7 13->8 14->9 23->10 24->11 34->12
    //   element 1, 2 3 4 6: 23=10 24=11 26->13 34=12 36->14 46->15
    //   boundary 0, 1 2 5:  12=7 15->16 25->17
    //   boundary 1, 5 2 6:  52=17 56->18 26=13
    {"BoundaryEdgeOfNoElementComesAfterAllElementMidpoints",
     [](TestStore& store) {
       store.addNodes(6);
       store.addElement(1, {1, 2, 3, 4});
       store.addElement(1, {2, 3, 4, 6});
       store.addBoundaryElement(1, {1, 2, 5});
       store.addBoundaryElement(1, {5, 2, 6});
     },
     {{1, 2, 3, 4, 7, 8, 9, 10, 11, 12}, {2, 3, 4, 6, 10, 11, 13, 12, 14, 15}},
     {{1, 2, 5, 7, 16, 17}, {5, 2, 6, 17, 18, 13}},
     19,
     {{13, 2, 6}, {15, 4, 6}, {16, 1, 5}, {17, 2, 5}, {18, 5, 6}}},
    // 1 2 1 3: 12->4 11->5 13->6 21=4 23->7 13=6; the edge 1 1 has its midpoint on node 1.
    {"RepeatedIdInAnElement",
     [](TestStore& store) {
       store.addNodes(3);
       store.addElement(1, {1, 2, 1, 3});
     },
     {{1, 2, 1, 3, 4, 5, 6, 4, 7, 6}},
     {},
     8,
     {{4, 1, 2}, {5, 1, 1}, {6, 1, 3}, {7, 2, 3}}},
    // Edges of boundary elements only, no element at all.
    {"BoundaryElementsWithoutElements",
     [](TestStore& store) {
       store.addNodes(4);
       store.addBoundaryElement(1, {1, 2, 3});
       store.addBoundaryElement(2, {3, 2, 4});
     },
     {},
     {{1, 2, 3, 5, 6, 7}, {3, 2, 4, 7, 8, 9}},
     10,
     {{5, 1, 2}, {7, 2, 3}, {8, 3, 4}, {9, 2, 4}}},
};

INSTANTIATE_TEST_SUITE_P(Meshes, InsertionTest, testing::ValuesIn(kInsertionCases),
                         [](const testing::TestParamInfo<InsertionCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(InsertionMidpoint, LiesHalfwayAndIsNoSummitBetweenTwoSummits) {
  TestStore store;
  store.addNode(0, 0, 0);
  store.addNode(0, 0, 0, true);
  store.addNode(2, 4, 6, true);
  store.addBoundaryElement(3, {1, 2});
  store.Insertion();
  ASSERT_EQ(store.Get_Nodes().size(), 4u);
  const Node& mid = store.Get_Nodes()[3];
  EXPECT_EQ(mid.id, 3);
  EXPECT_EQ(mid.x, 1);
  EXPECT_EQ(mid.y, 2);
  EXPECT_EQ(mid.z, 3);
  EXPECT_FALSE(mid.is_summit);
}

// The element that first meets an edge stores the new id in that entry's baby; the edge list
// follows get_edges.
TEST(InsertionEdgeList, HoldsTheEdgesAndTheFirstMeetingsMidpoints) {
  TestStore store;
  store.addNodes(5);
  store.addElement(1, {1, 2, 3, 4});
  store.addElement(1, {5, 4, 3, 2});
  store.Insertion();
  const std::vector<Edge>& first = store.Get_FiniteElements()[0].edges;
  const std::vector<Edge>& second = store.Get_FiniteElements()[1].edges;
  ASSERT_EQ(first.size(), 6u);
  ASSERT_EQ(second.size(), 6u);
  const int firstBabies[] = {6, 7, 8, 9, 10, 11};
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].baby, firstBabies[i]);
  EXPECT_EQ(second[0].node1, 5);
  EXPECT_EQ(second[0].node2, 4);
  EXPECT_EQ(second[0].baby, 12);
  EXPECT_EQ(second[1].baby, 13);
  EXPECT_EQ(second[2].baby, 14);
}

// A second call remembers no edge: the six old entries of the tetrahedron's list get new
// midpoints 11 to 16, then the 45 pairs of its ten ids follow, the six vertex pairs among them
// finding those midpoints again: (1,2) (1,3) (1,4) -> 11 12 13, then (1,5) is new -> 17.
TEST(InsertionSecondCall, GivesEveryDistinctEdgeOfTheListsOneMoreMidpoint) {
  TestStore store;
  store.addNodes(4);
  store.addElement(1, {1, 2, 3, 4});
  store.Insertion();
  store.Insertion();
  const FiniteElement& fe = store.Get_FiniteElements()[0];
  EXPECT_EQ(store.Get_Nodes().size(), 11u + 45u);
  ASSERT_EQ(fe.nodes_id.size(), 10u + 6u + 45u);
  const std::vector<int> appended(fe.nodes_id.begin() + 10, fe.nodes_id.begin() + 20);
  EXPECT_EQ(appended, (std::vector<int>{11, 12, 13, 14, 15, 16, 11, 12, 13, 17}));
  EXPECT_EQ(fe.nodes_id.back(), 55);
}

// Every field of every table, coordinates to the last bit, edges included.
std::string snapshot(MeshLoader& store) {
  std::ostringstream text;
  text.precision(17);
  for (const Node& n : store.Get_Nodes()) {
    text << "node " << n.id << ' ' << n.x << ' ' << n.y << ' ' << n.z << ' ' << n.is_summit << '\n';
  }
  const auto writeElement = [&text](const FiniteElement& fe) {
    text << fe.fe_id << ' ' << fe.mat_id << " ids";
    for (const int id : fe.nodes_id) text << ' ' << id;
    text << " edges";
    for (const Edge& e : fe.edges) text << ' ' << e.node1 << '-' << e.node2 << ':' << e.baby;
    text << '\n';
  };
  for (const FiniteElement& fe : store.Get_FiniteElements()) {
    text << "element ";
    writeElement(fe);
  }
  for (const BoundaryFiniteElement& bfe : store.Get_BFEs()) {
    text << "boundary " << bfe.bfe_id << ' ' << bfe.border_id << ' ';
    writeElement(bfe);
  }
  return text.str();
}

struct OutOfRangeCase {
  const char* name;
  bool inBoundary;  // the faulty element is a boundary element
  int position;
  int badId;
};

class InsertionOutOfRangeTest : public testing::TestWithParam<OutOfRangeCase> {};

// Nodes 1 to 6, node-table size 7: ids 0 to 6 are indexes, and 7 is already outside. Well-formed
// elements and boundary elements stand before and after the faulty one, so that a call that
// starts work before checking leaves traces.
TEST_P(InsertionOutOfRangeTest, ThrowsAndLeavesTheStoreAsItWas) {
  const OutOfRangeCase& c = GetParam();
  TestStore store;
  store.addNodes(6);
  for (int position = 0; position < 4; ++position) {
    const bool faulty = !c.inBoundary && position == c.position;
    store.addElement(
        1, faulty ? std::vector<int>{1, 2, c.badId, 3} : std::vector<int>{3, 4, 5, 6 - position});
  }
  for (int position = 0; position < 4; ++position) {
    const bool faulty = c.inBoundary && position == c.position;
    store.addBoundaryElement(
        2, faulty ? std::vector<int>{4, c.badId, 5} : std::vector<int>{1, 2, 3 + position});
  }
  const std::string before = snapshot(store);

  testsupport::expectOutOfRangeNaming([&] { store.Insertion(); },
                                      c.inBoundary ? "boundary table" : "element table", c.position,
                                      c.badId);
  EXPECT_EQ(snapshot(store), before);
}

const OutOfRangeCase kOutOfRangeCases[] = {
    {"ElementIdEqualToNodeTableSize", false, 2, 7},
    {"ElementIdMinusOne", false, 1, -1},
    {"ElementIdLargestInt", false, 3, INT_MAX},
    {"ElementIdSmallestInt", false, 1, INT_MIN},
    {"BoundaryIdEqualToNodeTableSize", true, 2, 7},
    {"BoundaryIdFarAbove", true, 3, 1000},
    {"BoundaryIdMinusTwo", true, 1, -2},
};

INSTANTIATE_TEST_SUITE_P(Ids, InsertionOutOfRangeTest, testing::ValuesIn(kOutOfRangeCases),
                         [](const testing::TestParamInfo<OutOfRangeCase>& info) {
                           return std::string(info.param.name);
                         });

// The insertion written out plainly with the standard unordered set of edges, as a model to
// compare with on meshes too large to work out by hand.
void modelInsertion(std::vector<Node>& nodes, std::vector<FiniteElement>& elements,
                    std::vector<BoundaryFiniteElement>& bfes) {
  std::unordered_set<Edge> inserted;
  const auto addMidpoints = [&](FiniteElement& cur) {
    cur.get_edges();
    for (Edge& e : cur.edges) {
      const auto found = inserted.find(e);
      if (found != inserted.end()) {
        cur.nodes_id.push_back(found->baby);
        continue;
      }
      const Node a = nodes[static_cast<std::size_t>(e.node1)];
      const Node b = nodes[static_cast<std::size_t>(e.node2)];
      Node midpoint{};
      midpoint.id = static_cast<int>(nodes.size());
      midpoint.x = (a.x + b.x) / 2;
      midpoint.y = (a.y + b.y) / 2;
      midpoint.z = (a.z + b.z) / 2;
      e.baby = midpoint.id;
      cur.nodes_id.push_back(e.baby);
      nodes.push_back(midpoint);
      inserted.insert(e);
    }
  };
  for (FiniteElement& fe : elements) addMidpoints(fe);
  for (BoundaryFiniteElement& bfe : bfes) addMidpoints(bfe);
}

struct ModelCase {
  const char* name;
  std::function<void(TestStore&)> fill;
  int calls;
};

class InsertionModelTest : public testing::TestWithParam<ModelCase> {};

TEST_P(InsertionModelTest, AgreesWithThePlainModel) {
  const ModelCase& c = GetParam();
  TestStore store;
  c.fill(store);
  TestStore model;
  c.fill(model);
  for (int call = 0; call < c.calls; ++call) {
    store.Insertion();
    modelInsertion(model.Get_Nodes(), model.Get_FiniteElements(), model.Get_BFEs());
  }
  EXPECT_EQ(snapshot(store), snapshot(model));
}

// Tetrahedra that share nothing: every edge entry is a new edge, many more than a conforming
// mesh has, so the table of met edges has to grow well past its first estimate.
void disjointTetrahedra(TestStore& store) {
  constexpr int kTetrahedra = 3000;
  store.addNodes(4 * kTetrahedra);
  for (int t = 0; t < kTetrahedra; ++t)
    store.addElement(1, {4 * t + 1, 4 * t + 2, 4 * t + 3, 4 * t + 4});
  for (int t = 0; t < kTetrahedra; t += 7)
    store.addBoundaryElement(2, {4 * t + 4, 4 * t + 2, 4 * t + 1});
}

// Random elements over few nodes: shared edges in both orders, repeated ids, and boundary
// elements that bring edges of their own.
void randomElements(TestStore& store) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> node(0, 150);
  store.addNodes(150);
  for (int k = 0; k < 2000; ++k)
    store.addElement(k % 3, {node(random), node(random), node(random), node(random)});
  for (int k = 0; k < 600; ++k)
    store.addBoundaryElement(k % 5, {node(random), node(random), node(random)});
}

// A structured block of cubes, each split into six tetrahedra around one diagonal, with the
// boundary triangles of its bottom face.
void cubeBlock(TestStore& store) {
  constexpr int kCells = 6;
  constexpr int kSide = kCells + 1;
  const auto at = [](int i, int j, int k) { return 1 + i + kSide * (j + kSide * k); };
  store.addNode(0, 0, 0);
  for (int k = 0; k < kSide; ++k) {
    for (int j = 0; j < kSide; ++j) {
      for (int i = 0; i < kSide; ++i) store.addNode(i, j, k);
    }
  }
  for (int k = 0; k < kCells; ++k) {
    for (int j = 0; j < kCells; ++j) {
      for (int i = 0; i < kCells; ++i) {
        const int c[8] = {at(i, j, k),         at(i + 1, j, k),        at(i, j + 1, k),
                          at(i + 1, j + 1, k), at(i, j, k + 1),        at(i + 1, j, k + 1),
                          at(i, j + 1, k + 1), at(i + 1, j + 1, k + 1)};
        const int paths[6][2] = {{1, 3}, {3, 2}, {2, 6}, {6, 4}, {4, 5}, {5, 1}};
        for (const auto& path : paths) store.addElement(1, {c[0], c[path[0]], c[path[1]], c[7]});
        if (k == 0) {
          store.addBoundaryElement(1, {c[0], c[1], c[3]});
          store.addBoundaryElement(1, {c[3], c[2], c[0]});
        }
      }
    }
  }
}

const ModelCase kModelCases[] = {
    {"DisjointTetrahedra", disjointTetrahedra, 1},
    {"RandomElements", randomElements, 1},
    {"RandomElementsTwice", randomElements, 2},
    {"CubeBlock", cubeBlock, 1},
    {"CubeBlockTwice", cubeBlock, 2},
};

INSTANTIATE_TEST_SUITE_P(Meshes, InsertionModelTest, testing::ValuesIn(kModelCases),
                         [](const testing::TestParamInfo<ModelCase>& info) {
                           return std::string(info.param.name);
                         });

// The quadratic fixture that the writers' tests use is what refine makes of the linear one:
// its midpoints numbered, placed and listed as Insertion does. Only the summits differ: the
// fixture is the mesh as a reader gives it back, every node of a boundary record a summit,
// while a midpoint that refine makes is no summit, as Insertion's are not.
TEST(RefineCompact, OfTheLinearFixtureGivesTheQuadraticOne) {
  const meshprobe::Mesh linear = testsupport::twoTetrahedra(false);
  meshprobe::Mesh refined = linear;
  meshprobe::refine(refined);
  meshprobe::Mesh expected = testsupport::twoTetrahedra(true);
  const std::size_t rows = expected.nodeCount();
  ASSERT_GT(rows, linear.nodeCount());
  expected.summits.assign(linear.summits.begin(), linear.summits.end());
  expected.summits.resize(rows, 0);
  testsupport::expectSameTables(expected, refined);
}

}  // namespace
