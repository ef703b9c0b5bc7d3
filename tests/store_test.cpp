// The store: its tables as the accessors give them, the boundary node set, element identity and
// the value semantics of the records.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TestStore.h"
#include "TestSupport.h"
#include "meshprobe/AneuMeshLoader.h"
#include "meshprobe/NeuMeshLoader.h"

namespace {

using testsupport::operator<<;  // cases print by name

using testsupport::makeElement;
using testsupport::TestStore;

// Neither reader loads anything here, so this pins the state that a caller finds before the first
// load: each table can be asked for and is empty, and the boundary node set built from no records
// is empty too.
TEST(NewReader, HasEmptyTables) {
  AneuMeshLoader aneu;
  NeuMeshLoader neu;
  // The casts are needed because a braced list in a range-for must have one element type, and
  // pointers to two different readers would not give one.
  for (MeshLoader* const reader :
       {static_cast<MeshLoader*>(&aneu), static_cast<MeshLoader*>(&neu)}) {
    EXPECT_TRUE(reader->Get_Nodes().empty());
    EXPECT_TRUE(reader->Get_FiniteElements().empty());
    EXPECT_TRUE(reader->Get_BFEs().empty());
    EXPECT_TRUE(reader->getBoundaryNodesId().empty());
  }
}

struct BoundaryNodesCase {
  // Becomes the last part of the test's name, so it must be unique in the list and hold no spaces
  // or punctuation.
  const char* name;
  int nodes;  // nodes 1 to this, behind the placeholder node
  std::vector<std::vector<int>> boundaryIds;
  std::vector<std::vector<int>> elementIds;  // volume elements, which must not count
  std::set<int> expected;
};

class BoundaryNodes : public testing::TestWithParam<BoundaryNodesCase> {};

// Volume elements are added after the boundary elements, and their ids must not reach the set. In
// SharedIdsOnce the records {5, 3, 9} and {9, 3, 2} give {2, 3, 5, 9}: 3 and 9 occur twice but are
// kept once.
TEST_P(BoundaryNodes, AreEveryIdOfEveryBoundaryElementOnceAscending) {
  const BoundaryNodesCase& row = GetParam();
  TestStore store;
  store.addNodes(row.nodes);
  for (const std::vector<int>& ids : row.boundaryIds) store.addBoundaryElement(1, ids);
  for (const std::vector<int>& ids : row.elementIds) store.addElement(1, ids);
  EXPECT_EQ(store.getBoundaryNodesId(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, BoundaryNodes,
    testing::Values(BoundaryNodesCase{"NoBoundaryElements", 4, {}, {{1, 2, 3, 4}}, {}},
                    BoundaryNodesCase{"SharedIdsOnce", 9, {{5, 3, 9}, {9, 3, 2}}, {}, {2, 3, 5, 9}},
                    BoundaryNodesCase{
                        "ElementsDoNotCount", 9, {{5, 3, 9}}, {{1, 6, 7, 8}}, {3, 5, 9}},
                    // The set is built from the records alone, not checked against the nodes.
                    BoundaryNodesCase{"IdWithoutANode", 3, {{1, 42, 2}}, {}, {1, 2, 42}},
                    BoundaryNodesCase{"PlaceholderAndNegativeIds", 3, {{0, -7, 3}}, {}, {-7, 0, 3}},
                    BoundaryNodesCase{"RepeatedIdInOneRecord", 4, {{4, 4, 1, 4}}, {}, {1, 4}}),
    [](const testing::TestParamInfo<BoundaryNodesCase>& info) {
      return std::string(info.param.name);
    });

struct EqualityCase {
  const char* name;
  FiniteElement left;
  FiniteElement right;
  bool equal;
};

class ElementEquality : public testing::TestWithParam<EqualityCase> {};

// Both directions are compared, so an equality that depends on which element stands on the left
// fails here.
TEST_P(ElementEquality, ComparesTheElementIdOnly) {
  const EqualityCase& row = GetParam();
  EXPECT_EQ(row.left == row.right, row.equal);
  EXPECT_EQ(row.right == row.left, row.equal);
}

// Takes the element by value, so the argument of the caller stays without edges. get_edges is
// called for its effect on the record, and the list it returns is not used.
FiniteElement withEdges(FiniteElement fe) {
  fe.get_edges();
  return fe;
}

// The first four pairs share an id and differ in at most one other field, so a comparison that
// also looked at that field would fail exactly one row. The last two pairs turn this round: only
// the id differs, once by its sign alone.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ElementEquality,
    testing::Values(EqualityCase{"SameEverything", makeElement(3, 1, {1, 2, 3, 4}),
                                 makeElement(3, 1, {1, 2, 3, 4}), true},
                    EqualityCase{"SameIdOtherMaterial", makeElement(3, 1, {1, 2, 3, 4}),
                                 makeElement(3, 2, {1, 2, 3, 4}), true},
                    EqualityCase{"SameIdOtherNodes", makeElement(3, 1, {1, 2, 3, 4}),
                                 makeElement(3, 1, {9}), true},
                    EqualityCase{"SameIdOtherEdges", withEdges(makeElement(3, 1, {1, 2, 3, 4})),
                                 makeElement(3, 1, {1, 2, 3, 4}), true},
                    EqualityCase{"SameNodesOtherId", makeElement(3, 1, {1, 2, 3, 4}),
                                 makeElement(4, 1, {1, 2, 3, 4}), false},
                    EqualityCase{"NegativeAndPositiveId", makeElement(-1, 1, {}),
                                 makeElement(1, 1, {}), false}),
    [](const testing::TestParamInfo<EqualityCase>& info) { return std::string(info.param.name); });

// Boundary elements inherit the comparison: after a load all their fe_id are 0, so any two of
// them compare equal whatever their own ids.
TEST(ElementEquality, BoundaryElementsCompareTheInheritedElementId) {
  BoundaryFiniteElement first{};
  first.bfe_id = 0;
  first.border_id = 7;
  BoundaryFiniteElement second{};
  second.bfe_id = 1;
  second.border_id = 8;
  EXPECT_TRUE(first == second);
  // Only the inherited id changes here. The differing bfe_id and border_id did not make the two
  // unequal before, so the new result comes from fe_id alone.
  second.fe_id = 5;
  EXPECT_FALSE(first == second);
}

// std::set<Node> and every ordered container of nodes need a strict weak ordering; nodes are
// ordered by id alone, so nodes of one id are one key whatever their coordinates.
TEST(NodeOrder, IsAStrictWeakOrderingByIdAlone) {
  // Ids 0 and 3 occur twice with other coordinates and another flag, to show that these do not
  // take part. The pair -7 and 2147483647 catches an order computed by subtraction, since their
  // difference does not fit in an int.
  const std::vector<Node> nodes = {{-7, 0, 0, 0, false}, {0, 0, 0, 0, false},
                                   {0, 1, 2, 3, true},   {3, 0.5, 0, 0, false},
                                   {3, -1, 9, 9, true},  {2147483647, 0, 0, 0, false}};
  for (const Node& a : nodes) {
    EXPECT_FALSE(a < a) << "node " << a.id << " before itself";
    for (const Node& b : nodes) {
      EXPECT_EQ(a < b, a.id < b.id) << a.id << " and " << b.id;
      if (a < b) {
        EXPECT_FALSE(b < a) << a.id << " and " << b.id;
      }
      // The third loop checks what needs three nodes: that "before" carries over from a to c, and
      // that "neither before the other" does so too. An ordered container relies on both to find
      // its keys.
      for (const Node& c : nodes) {
        if (a < b && b < c) {
          EXPECT_TRUE(a < c) << a.id << ", " << b.id << ", " << c.id;
        }
        const auto equivalent = [](const Node& x, const Node& y) { return !(x < y) && !(y < x); };
        if (equivalent(a, b) && equivalent(b, c)) {
          EXPECT_TRUE(equivalent(a, c));
        }
      }
    }
  }
  // Six nodes go in and four stay, one for each of the ids -7, 0, 3 and 2147483647.
  EXPECT_EQ(std::set<Node>(nodes.begin(), nodes.end()).size(), 4u);
}

TEST(ValueSemantics, CopiedRecordsShareNothingWithTheirSource) {
  // The edges are filled before the copy is made, so that the copy has an edge list of its own to
  // change. Four nodes give 4 * 3 / 2 = 6 edges.
  const FiniteElement source = withEdges(makeElement(0, 1, {1, 2, 3, 4}));
  FiniteElement copy = source;
  copy.nodes_id.push_back(9);
  copy.edges.emplace_back(1, 9);
  copy.mat_id = 2;
  EXPECT_EQ(source.nodes_id, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(source.edges.size(), 6u);
  EXPECT_EQ(source.mat_id, 1);
  EXPECT_EQ(copy.nodes_id, (std::vector<int>{1, 2, 3, 4, 9}));

  BoundaryFiniteElement boundary{};
  boundary.border_id = 4;
  boundary.nodes_id = {1, 2, 3};
  BoundaryFiniteElement boundaryCopy = boundary;
  boundaryCopy.nodes_id.push_back(5);
  boundaryCopy.border_id = 6;
  EXPECT_EQ(boundary.nodes_id, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(boundary.border_id, 4);

  // The move takes over the changed lists: five node ids, and the six edges plus the one appended
  // by hand. After this line copy is not read again.
  FiniteElement moved = std::move(copy);
  EXPECT_EQ(moved.nodes_id, (std::vector<int>{1, 2, 3, 4, 9}));
  EXPECT_EQ(moved.edges.size(), 7u);
}

// A snapshot of a table is the caller's own: changing it leaves the store alone.
TEST(ValueSemantics, CopiedTableLeavesTheStoreAlone) {
  TestStore store;
  store.addNodes(4);
  store.addElement(1, {1, 2, 3, 4});
  // Declared without a reference on purpose: with one, the two changes below would go into the
  // store's table. They test both depths, the node list inside a record and the length of the
  // table.
  std::vector<FiniteElement> snapshot = store.Get_FiniteElements();
  snapshot[0].nodes_id.push_back(5);
  snapshot.push_back(makeElement(1, 1, {1, 2, 3, 4}));
  // An assertion that stops the test, because the next line reads element 0.
  ASSERT_EQ(store.Get_FiniteElements().size(), 1u);
  EXPECT_EQ(store.Get_FiniteElements()[0].nodes_id, (std::vector<int>{1, 2, 3, 4}));
}

// The accessors hand out the tables themselves: what is changed through them is what every later
// query sees.
TEST(Accessors, ChangesThroughTheReferencesAreSeenByLaterQueries) {
  TestStore store;
  store.addNodes(8);
  store.addElement(1, {1, 2, 3, 4});
  store.addElement(2, {5, 6, 7, 8});
  store.addBoundaryElement(3, {1, 2, 3});
  // Equal addresses from two calls show that each accessor returns one lasting table and not a
  // fresh copy.
  EXPECT_EQ(&store.Get_Nodes(), &store.Get_Nodes());
  EXPECT_EQ(&store.Get_FiniteElements(), &store.Get_FiniteElements());
  EXPECT_EQ(&store.Get_BFEs(), &store.Get_BFEs());
  // The state before the change: the queries return positions in the table counted from 0, so the
  // second element is 1.
  ASSERT_EQ(store.Get_FE_by_material(2), (std::vector<int>{1}));

  std::vector<FiniteElement>& elements = store.Get_FiniteElements();
  elements[0].mat_id = 2;
  // Before this line no element holds 2, 4 and 7 together: the first lacks 7, the second lacks 2
  // and 4. The match found below can therefore only come from the new node list.
  elements[1].nodes_id = {2, 4, 7, 8};
  EXPECT_EQ(store.Get_FE_by_material(2), (std::vector<int>{0, 1}));
  EXPECT_EQ(store.Get_FE_by_nodes(2, 4, 7), (std::vector<int>{1}));

  store.Get_BFEs()[0].nodes_id.push_back(8);
  store.Get_BFEs()[0].border_id = 5;
  EXPECT_EQ(store.getBoundaryNodesId(), (std::set<int>{1, 2, 3, 8}));
  EXPECT_EQ(store.Get_BFE_by_border(5), (std::vector<int>{0}));
  // The old border number must find nothing any more; an answer remembered from before the change
  // would still name element 0.
  EXPECT_TRUE(store.Get_BFE_by_border(3).empty());
}

}  // namespace
