// Edges: the order and count of get_edges, and the identity and hash that ignore the order of
// the two ends.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "TestStore.h"
#include "TestSupport.h"
#include "meshprobe/Structures.h"

namespace {

using testsupport::operator<<;  // cases print by name

using Ends = std::vector<std::pair<int, int>>;

Ends endsOf(const std::vector<Edge>& edges) {
  Ends ends;
  for (const Edge& edge : edges) ends.emplace_back(edge.node1, edge.node2);
  return ends;
}

struct GetEdgesCase {
  const char* name;
  std::vector<int> nodeIds;
  int calls;
  Ends expected;
};

class GetEdgesTest : public testing::TestWithParam<GetEdgesCase> {};

TEST_P(GetEdgesTest, AppendsThePairsOfPositionsInOrder) {
  const GetEdgesCase& c = GetParam();
  FiniteElement fe{};
  fe.nodes_id = c.nodeIds;
  for (int call = 0; call < c.calls; ++call) fe.get_edges();
  EXPECT_EQ(endsOf(fe.edges), c.expected);
  EXPECT_EQ(fe.nodes_id, c.nodeIds);
}

// The boundary element has the same list, inherited.
TEST_P(GetEdgesTest, BoundaryElementInheritsIt) {
  const GetEdgesCase& c = GetParam();
  BoundaryFiniteElement bfe{};
  bfe.nodes_id = c.nodeIds;
  for (int call = 0; call < c.calls; ++call) bfe.get_edges();
  EXPECT_EQ(endsOf(bfe.edges), c.expected);
}

const GetEdgesCase kGetEdgesCases[] = {
    {"NoId", {}, 1, {}},
    {"OneId", {3}, 1, {}},
    {"TwoIds", {3, 8}, 1, {{3, 8}}},
    {"Triangle", {6, 1, 4}, 1, {{6, 1}, {6, 4}, {1, 4}}},
    {"TetrahedronByPositionNotValue",
     {5, 9, 2, 7},
     1,
     {{5, 9}, {5, 2}, {5, 7}, {9, 2}, {9, 7}, {2, 7}}},
    {"TwiceListsEveryEdgeTwice",
     {5, 9, 2, 7},
     2,
     {{5, 9},
      {5, 2},
      {5, 7},
      {9, 2},
      {9, 7},
      {2, 7},
      {5, 9},
      {5, 2},
      {5, 7},
      {9, 2},
      {9, 7},
      {2, 7}}},
    {"IdAtTwoPositionsJoinsItself", {4, 1, 4}, 1, {{4, 1}, {4, 4}, {1, 4}}},
    {"NegativeIds", {-1, 0, -7}, 1, {{-1, 0}, {-1, -7}, {0, -7}}},
};

INSTANTIATE_TEST_SUITE_P(Elements, GetEdgesTest, testing::ValuesIn(kGetEdgesCases),
                         [](const testing::TestParamInfo<GetEdgesCase>& info) {
                           return std::string(info.param.name);
                         });

// Insertion leaves the tetrahedron 1 2 3 4 with the ids 1 to 10 and its six vertex edges; a
// further call pairs all ten ids behind them.
TEST(GetEdgesAfterInsertion, AppendsTheFortyFivePairsOfTheTenIds) {
  testsupport::TestStore store;
  store.addNodes(4);
  store.addElement(1, {1, 2, 3, 4});
  store.Insertion();
  FiniteElement& fe = store.Get_FiniteElements()[0];
  ASSERT_EQ(fe.nodes_id, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

  fe.get_edges();

  Ends expected{{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  for (int first = 1; first <= 10; ++first) {
    for (int second = first + 1; second <= 10; ++second) expected.emplace_back(first, second);
  }
  ASSERT_EQ(expected.size(), 6u + 45u);
  EXPECT_EQ(endsOf(fe.edges), expected);
}

struct IdentityCase {
  const char* name;
  Edge left;
  Edge right;
  bool same;
};

class EdgeIdentityTest : public testing::TestWithParam<IdentityCase> {};

// Equal edges have equal keys and hashes; different edges may share a key, so nothing is
// asked of those.
TEST_P(EdgeIdentityTest, ComparesTheUnorderedPairOfEnds) {
  const IdentityCase& c = GetParam();
  EXPECT_EQ(c.left == c.right, c.same);
  EXPECT_EQ(c.right == c.left, c.same);
  if (!c.same) return;
  EXPECT_EQ(c.left.unique(), c.right.unique());
  EXPECT_EQ(std::hash<Edge>()(c.left), std::hash<Edge>()(c.right));
}

TEST_P(EdgeIdentityTest, HashIsTheIntegerHashOfTheKey) {
  const IdentityCase& c = GetParam();
  EXPECT_EQ(std::hash<Edge>()(c.left), std::hash<int>()(c.left.unique()));
  EXPECT_EQ(std::hash<Edge>()(c.right), std::hash<int>()(c.right.unique()));
}

Edge withBaby(int node1, int node2, int baby) {
  Edge edge(node1, node2);
  edge.baby = baby;
  return edge;
}

const IdentityCase kIdentityCases[] = {
    {"SameOrder", Edge(3, 7), Edge(3, 7), true},
    {"BothOrders", Edge(3, 7), Edge(7, 3), true},
    {"BabyIsIgnored", withBaby(3, 7, 99), withBaby(7, 3, 5), true},
    {"BothEndsOneNode", Edge(4, 4), Edge(4, 4), true},
    {"NegativeIdsBothOrders", Edge(-1, 5), Edge(5, -1), true},
    {"OtherSecondEnd", Edge(3, 7), Edge(3, 8), false},
    {"SharedEndOnly", Edge(3, 7), Edge(7, 8), false},
    {"SameSumOfEnds", Edge(3, 7), Edge(4, 6), false},
    {"SameProductOfEnds", Edge(2, 6), Edge(3, 4), false},
    {"OneEndRepeated", Edge(3, 7), Edge(7, 7), false},
    {"SignOfAnEnd", Edge(-3, 7), Edge(3, 7), false},
};

INSTANTIATE_TEST_SUITE_P(Pairs, EdgeIdentityTest, testing::ValuesIn(kIdentityCases),
                         [](const testing::TestParamInfo<IdentityCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(EdgeConstructor, KeepsTheEndsInTheGivenOrder) {
  const Edge edge(7, 3);
  EXPECT_EQ(edge.node1, 7);
  EXPECT_EQ(edge.node2, 3);
}

// The set is declared with neither a hash nor an equality argument: std::hash<Edge> and
// operator== are the defaults it finds.
TEST(UnorderedSetOfEdges, FindsTheReversedEdgeAndAddsItNoMore) {
  std::unordered_set<Edge> edges;
  edges.insert(withBaby(3, 7, 12));

  const auto found = edges.find(Edge(7, 3));
  ASSERT_NE(found, edges.end());
  EXPECT_EQ(found->baby, 12);
  EXPECT_FALSE(edges.insert(Edge(7, 3)).second);
  EXPECT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges.count(Edge(3, 8)), 0u);
}

TEST(UnorderedSetOfEdges, HoldsEveryPairOfAGridOnce) {
  std::unordered_set<Edge> edges;
  constexpr int kIds = 60;
  for (int a = 0; a < kIds; ++a) {
    for (int b = a; b < kIds; ++b) edges.insert(Edge(a, b));
  }
  ASSERT_EQ(edges.size(), static_cast<std::size_t>(kIds * (kIds + 1) / 2));
  for (int a = 0; a < kIds; ++a) {
    for (int b = 0; b < a; ++b) EXPECT_FALSE(edges.insert(Edge(a, b)).second) << a << " " << b;
  }
  EXPECT_EQ(edges.size(), static_cast<std::size_t>(kIds * (kIds + 1) / 2));
  EXPECT_EQ(edges.count(Edge(0, kIds)), 0u);
}

// Equality looks at the ends, never at the keys: with the current key these two edges share a
// key (0 * 2654435761 + 10 and 1 * 2654435761 + 1640531545 agree modulo 2^32), and they still
// are two entries.
TEST(UnorderedSetOfEdges, KeepsDifferentEdgesApartWhateverTheirKeys) {
  const Edge first(0, 10);
  const Edge second(1, 1640531545);
  EXPECT_FALSE(first == second);
  std::unordered_set<Edge> edges{first, second};
  EXPECT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges.count(Edge(10, 0)), 1u);
  EXPECT_EQ(edges.count(Edge(1640531545, 1)), 1u);
}

}  // namespace
