// The five element and boundary queries over one small store, as a table of calls and results.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestStore.h"
#include "TestSupport.h"
#include "meshprobe/MeshLoader.h"

namespace {

using testsupport::operator<<;  // cases print by name

using testsupport::TestStore;

// Element table, by position: fe_id, mat_id, node ids. The ids are not the positions on purpose:
// the results must list fe_id values in table order, unsorted, and once per matching element
// even where two elements share an fe_id.
//   0: fe 0, mat 3, 1 2 3 4
//   1: fe 5, mat 1, 2 3 4 5
//   2: fe 2, mat 3, 5 6 7 8
//   3: fe 1, mat 1, 4 5 7 9
//   4: fe 5, mat 1, 9 8 6 4   (last; shares fe_id 5 with position 1)
// Boundary table, by position: bfe_id, border_id, node ids; every inherited fe_id is 40 + bfe_id,
// so that a query that reports fe_id instead of bfe_id is caught.
//   0: bfe 0, border 10, 1 2 3
//   1: bfe 1, border 20, 5 6 7
//   2: bfe 2, border 10, 3 2 4
//   3: bfe 3, border 20, 9 8 6   (last)
void fillFixture(TestStore& store) {
  store.addNodes(9);
  struct Row {
    int feId;
    int matId;
    std::vector<int> ids;
  };
  const Row rows[] = {{0, 3, {1, 2, 3, 4}},
                      {5, 1, {2, 3, 4, 5}},
                      {2, 3, {5, 6, 7, 8}},
                      {1, 1, {4, 5, 7, 9}},
                      {5, 1, {9, 8, 6, 4}}};
  for (const Row& row : rows) {
    const int position = store.addElement(row.matId, row.ids);
    store.Get_FiniteElements()[static_cast<std::size_t>(position)].fe_id = row.feId;
  }
  store.addBoundaryElement(10, {1, 2, 3});
  store.addBoundaryElement(20, {5, 6, 7});
  store.addBoundaryElement(10, {3, 2, 4});
  store.addBoundaryElement(20, {9, 8, 6});
  for (BoundaryFiniteElement& bfe : store.Get_BFEs()) bfe.fe_id = 40 + bfe.bfe_id;
}

// Midpoint ids after Insertion (nodes 1 to 9, so new ids start at 10), worked out element by
// element in get_edges order; "=" marks an edge met before.
//   pos 0, 1 2 3 4: 12->10 13->11 14->12 23->13 24->14 34->15
//   pos 1, 2 3 4 5: 23=13 24=14 25->16 34=15 35->17 45->18
//   pos 2, 5 6 7 8: 56->19 57->20 58->21 67->22 68->23 78->24
//   pos 3, 4 5 7 9: 45=18 47->25 49->26 57=20 59->27 79->28
//   pos 4, 9 8 6 4: 98->29 96->30 94=26 86=23 84->31 64->32
// Boundary pass: 1 2 3 -> 10 11 13; 5 6 7 -> 19 20 22; 3 2 4 -> 13 15 14; 9 8 6 -> 29 30 23.
enum class StoreState { Empty, Fixture, FixtureAfterInsertion };

using Query = std::function<std::vector<int>(MeshLoader&)>;

Query byNodes(int id1, int id2, int id3) {
  return [=](MeshLoader& store) { return store.Get_FE_by_nodes(id1, id2, id3); };
}
Query byEdge(int id1, int id2) {
  return [=](MeshLoader& store) { return store.Get_FE_by_edge(id1, id2); };
}
Query byMaterial(int id) {
  return [=](MeshLoader& store) { return store.Get_FE_by_material(id); };
}
Query bfeByBorder(int id) {
  return [=](MeshLoader& store) { return store.Get_BFE_by_border(id); };
}
// The set, in its iteration order.
Query nodesByBorder(int id) {
  return [=](MeshLoader& store) {
    const std::set<int> nodes = store.Get_nodes_by_border(id);
    return std::vector<int>(nodes.begin(), nodes.end());
  };
}

struct QueryCase {
  const char* name;
  StoreState state;
  Query query;
  std::vector<int> expected;
};

std::string tablesText(MeshLoader& store) {
  std::ostringstream text;
  text << store.Get_Nodes() << store.Get_FiniteElements() << store.Get_BFEs();
  for (const FiniteElement& fe : store.Get_FiniteElements()) text << fe.edges.size() << ' ';
  return text.str();
}

class QueryTest : public testing::TestWithParam<QueryCase> {};

TEST_P(QueryTest, GivesTheExpectedIdsAndChangesNothing) {
  const QueryCase& c = GetParam();
  TestStore store;
  if (c.state != StoreState::Empty) fillFixture(store);
  if (c.state == StoreState::FixtureAfterInsertion) store.Insertion();
  const std::string before = tablesText(store);

  EXPECT_EQ(c.query(store), c.expected);
  EXPECT_EQ(tablesText(store), before);
}

const QueryCase kQueryCases[] = {
    // Empty tables.
    {"EmptyByNodes", StoreState::Empty, byNodes(1, 2, 3), {}},
    {"EmptyByEdge", StoreState::Empty, byEdge(1, 2), {}},
    {"EmptyByMaterial", StoreState::Empty, byMaterial(0), {}},
    {"EmptyBfeByBorder", StoreState::Empty, bfeByBorder(0), {}},
    {"EmptyNodesByBorder", StoreState::Empty, nodesByBorder(0), {}},

    // Get_FE_by_nodes.
    {"ByNodesInTableOrder", StoreState::Fixture, byNodes(3, 2, 4), {0, 5}},
    {"ByNodesOneElement", StoreState::Fixture, byNodes(9, 5, 7), {1}},
    {"ByNodesLastElement", StoreState::Fixture, byNodes(6, 9, 8), {5}},
    {"ByNodesNoMatch", StoreState::Fixture, byNodes(2, 4, 7), {}},
    {"ByNodesUnknownId", StoreState::Fixture, byNodes(1, 2, 99), {}},
    {"ByNodesFirstArgumentMissing", StoreState::Fixture, byNodes(99, 2, 3), {}},
    {"ByNodesRepeatedPairAsksForTwoIds", StoreState::Fixture, byNodes(5, 5, 9), {1}},
    {"ByNodesOneIdThriceListsDuplicateFeId", StoreState::Fixture, byNodes(4, 4, 4), {0, 5, 1, 5}},

    // Get_FE_by_edge.
    {"ByEdge", StoreState::Fixture, byEdge(4, 5), {5, 1}},
    {"ByEdgeReversed", StoreState::Fixture, byEdge(5, 4), {5, 1}},
    {"ByEdgeLastElement", StoreState::Fixture, byEdge(6, 4), {5}},
    {"ByEdgeNoMatch", StoreState::Fixture, byEdge(1, 9), {}},
    {"ByEdgeSameIdTwice", StoreState::Fixture, byEdge(7, 7), {2, 1}},

    // Get_FE_by_material.
    {"ByMaterialUnsortedDuplicateAndLast", StoreState::Fixture, byMaterial(1), {5, 1, 5}},
    {"ByMaterialLastDoesNotMatch", StoreState::Fixture, byMaterial(3), {0, 2}},
    {"ByMaterialNoMatch", StoreState::Fixture, byMaterial(2), {}},

    // Get_BFE_by_border: bfe_id, never the inherited fe_id.
    {"BfeByBorder", StoreState::Fixture, bfeByBorder(10), {0, 2}},
    {"BfeByBorderLast", StoreState::Fixture, bfeByBorder(20), {1, 3}},
    {"BfeByBorderNoMatch", StoreState::Fixture, bfeByBorder(30), {}},
    {"BfeByBorderIsNotAMaterialQuery", StoreState::Fixture, bfeByBorder(1), {}},

    // Get_nodes_by_border: shared nodes once, ascending.
    {"NodesByBorderSharedOnce", StoreState::Fixture, nodesByBorder(10), {1, 2, 3, 4}},
    {"NodesByBorderAscending", StoreState::Fixture, nodesByBorder(20), {5, 6, 7, 8, 9}},
    {"NodesByBorderNoMatch", StoreState::Fixture, nodesByBorder(30), {}},

    // After Insertion the midpoint ids count like the vertex ids.
    {"AfterInsertionByNodesWithMidpoint",
     StoreState::FixtureAfterInsertion,
     byNodes(18, 4, 5),
     {5, 1}},
    {"AfterInsertionByNodesSharedMidpoint",
     StoreState::FixtureAfterInsertion,
     byNodes(26, 9, 4),
     {1, 5}},
    {"AfterInsertionByEdgeOfTwoMidpoints", StoreState::FixtureAfterInsertion, byEdge(10, 13), {0}},
    {"AfterInsertionByEdgeOneMidpoint", StoreState::FixtureAfterInsertion, byEdge(20, 20), {2, 1}},
    {"AfterInsertionByEdgeUnsharedMidpoint",
     StoreState::FixtureAfterInsertion,
     byEdge(32, 31),
     {5}},
    {"AfterInsertionByMaterialUnchanged",
     StoreState::FixtureAfterInsertion,
     byMaterial(1),
     {5, 1, 5}},
    {"AfterInsertionNodesByBorder",
     StoreState::FixtureAfterInsertion,
     nodesByBorder(10),
     {1, 2, 3, 4, 10, 11, 13, 14, 15}},
    {"AfterInsertionNodesByOtherBorder",
     StoreState::FixtureAfterInsertion,
     nodesByBorder(20),
     {5, 6, 7, 8, 9, 19, 20, 22, 23, 29, 30}},
};

INSTANTIATE_TEST_SUITE_P(Fixture, QueryTest, testing::ValuesIn(kQueryCases),
                         [](const testing::TestParamInfo<QueryCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
