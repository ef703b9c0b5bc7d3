// The compact mesh against the store on the same files: the readers fill the same tables, and
// every query, the adjacency, the refinement and the geometry give what the store's members give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "StoreComparison.h"
#include "TestSupport.h"
#include "ThreadCount.h"
#include "meshprobe/MeshIO.h"
#include "meshprobe/MeshLoader.h"
#include "meshprobe/MeshOperations.h"
#include "meshprobe/Threads.h"

namespace {

using testsupport::operator<<;  // cases print by name
using testsupport::TempDir;

// Where a case's mesh comes from: a file of the source tree, a meshgen box, or a text.
struct MeshCase {
  const char* name;
  const char* sample = nullptr;       // path below the source tree
  std::vector<std::string> box = {};  // meshgen size arguments
  const char* text = nullptr;
  const char* format = "aneu";
};

class SameMesh : public testing::TestWithParam<MeshCase> {
 protected:
  void SetUp() override {
    const MeshCase& source = GetParam();
    path_ = dir_.path() + "/mesh." + source.format;
    if (source.sample != nullptr) {
      path_ = testsupport::sourceDir() + "/" + source.sample;
    } else if (source.text != nullptr) {
      dir_.write(std::string("mesh.") + source.format, source.text);
    } else {
      std::vector<std::string> args = {"--format", source.format, "-o", path_};
      args.insert(args.end(), source.box.begin(), source.box.end());
      const testsupport::ProgramRun run =
          testsupport::runProgram(testsupport::meshgenBinary(), args);
      ASSERT_EQ(run.status, 0) << run.err;
    }
    store_ = testsupport::loadMesh(path_);
    mesh_ = meshprobe::read(path_);
  }

  TempDir dir_;
  std::string path_;
  std::unique_ptr<MeshLoader> store_;
  meshprobe::Mesh mesh_;
};

TEST_P(SameMesh, ReadsTheTablesOfTheStore) {
  EXPECT_EQ(comparison::tableDifference(mesh_, *store_), "");
  // A file's records all have one length: the tables keep no offsets.
  EXPECT_TRUE(mesh_.elements.uniform());
  EXPECT_TRUE(mesh_.boundary.uniform());
  // A negative width gives records of no node ids: a table of width 0.
  EXPECT_EQ(mesh_.boundary.width(), std::max(0, store_->Get_dim()));
}

TEST_P(SameMesh, AnswersEveryQueryAdjacencyAndGeometryAsTheStore) {
  EXPECT_EQ(comparison::operationDifference(mesh_, *store_), "");
}

TEST_P(SameMesh, RefinesAsInsertion) {
  EXPECT_EQ(comparison::refinementDifference(mesh_, *store_), "");
}

using testsupport::ThreadCount;

// Everything that Insertion writes to the store, run twice (the second run meets the first's
// edge lists again): every node to the bit, and every record's ids and edge list with its
// midpoint ids.
std::string afterTwoInsertions(MeshLoader& store) {
  std::string text = comparison::errorOf([&] {
    store.Insertion();
    store.Insertion();
  });
  char number[64];
  for (const Node& node : store.Get_Nodes()) {
    std::snprintf(number, sizeof number, "%d %a %a %a %d\n", node.id, node.x, node.y, node.z,
                  node.is_summit ? 1 : 0);
    text += number;
  }
  const auto addRecord = [&text](const FiniteElement& record) {
    for (const int id : record.nodes_id) text += std::to_string(id) + " ";
    text += "|";
    for (const Edge& edge : record.edges) {
      text += " " + std::to_string(edge.node1) + "-" + std::to_string(edge.node2) + ":" +
              std::to_string(edge.baby);
    }
    text += "\n";
  };
  for (const FiniteElement& record : store.Get_FiniteElements()) addRecord(record);
  for (const BoundaryFiniteElement& record : store.Get_BFEs()) addRecord(record);
  return text;
}

// Refine and Insertion number the midpoints as one thread meets the edges, whatever the thread
// count: the same tables, the same ids and the same error.
TEST_P(SameMesh, RefinesAlikeOnEveryThreadCount) {
  const auto refinedOn = [this](int threads, std::string& error) {
    const ThreadCount count(threads);
    meshprobe::Mesh refined = mesh_;
    error = comparison::errorOf([&] { meshprobe::refine(refined); });
    return refined;
  };
  const auto insertedOn = [this](int threads) {
    const ThreadCount count(threads);
    return afterTwoInsertions(*testsupport::loadMesh(path_));
  };
  std::string oneThreadError;
  const meshprobe::Mesh oneThread = refinedOn(1, oneThreadError);
  const std::string oneThreadStore = insertedOn(1);
  for (const int threads : {2, 7}) {
    std::string error;
    const meshprobe::Mesh refined = refinedOn(threads, error);
    EXPECT_EQ(error, oneThreadError) << threads << " threads";
    EXPECT_EQ(comparison::meshDifference(refined, oneThread), "") << threads << " threads";
    EXPECT_TRUE(insertedOn(threads) == oneThreadStore) << threads << " threads";
  }
}

TEST_P(SameMesh, AfterRefinementStillAnswersAsTheStore) {
  meshprobe::Mesh refined = mesh_;
  if (!comparison::errorOf([&] { meshprobe::refine(refined); }).empty())
    GTEST_SKIP() << "the mesh names a node id that is no node; refinement refuses it";
  store_->Insertion();
  EXPECT_EQ(comparison::tableDifference(refined, *store_), "");
  // Geometry is left out: the store's edge lists hold the vertex edges only, after Insertion.
  const meshprobe::Adjacency adjacency = meshprobe::neighbours(refined);
  const std::vector<std::set<int>> expected = store_->Get_neighbors();
  ASSERT_EQ(adjacency.offsets.size(), expected.size() + 1);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const std::vector<int> found(adjacency.ids.begin() + adjacency.offsets[k],
                                 adjacency.ids.begin() + adjacency.offsets[k + 1]);
    ASSERT_EQ(found, std::vector<int>(expected[k].begin(), expected[k].end())) << "node " << k;
  }
  // The store does not know what width a table without records would have after Insertion.
  EXPECT_EQ(comparison::meshDifference(meshprobe::toMesh(*store_), refined, false), "");
}

TEST_P(SameMesh, ConvertsBothWaysWithoutLoss) {
  // The store keeps the width of a boundary table without records in dim, and none of an
  // element table without records: that one becomes 4 wide.
  const meshprobe::Mesh converted = meshprobe::toMesh(*store_);
  EXPECT_EQ(comparison::meshDifference(converted, mesh_, false), "");
  EXPECT_EQ(converted.boundary.width(), mesh_.boundary.width());
  EXPECT_EQ(converted.elements.width(), mesh_.elements.empty() ? 4 : mesh_.elements.width());
  const std::unique_ptr<MeshLoader> store = meshprobe::toStore(mesh_);
  EXPECT_EQ(comparison::tableDifference(mesh_, *store), "");
  EXPECT_EQ(store->Get_dim(), std::max(0, store_->Get_dim()));
  for (std::size_t k = 0; k < store->Get_Nodes().size(); ++k)
    ASSERT_EQ(store->Get_Nodes()[k].id, static_cast<int>(k));
  for (std::size_t k = 0; k < store->Get_FiniteElements().size(); ++k) {
    ASSERT_EQ(store->Get_FiniteElements()[k].fe_id, static_cast<int>(k));
    ASSERT_TRUE(store->Get_FiniteElements()[k].edges.empty());
  }
  for (std::size_t k = 0; k < store->Get_BFEs().size(); ++k) {
    const BoundaryFiniteElement& bfe = store->Get_BFEs()[k];
    ASSERT_EQ(bfe.bfe_id, static_cast<int>(k));
    ASSERT_EQ(bfe.fe_id, 0);
    ASSERT_EQ(bfe.mat_id, 0);
  }
  EXPECT_EQ(comparison::meshDifference(meshprobe::toMesh(*store), converted), "");
}

// The worked examples of the formats, and the edge cases of the tables: sections without
// records keep their widths, a width of 0 gives records of a tag alone, a negative width gives
// the same records, ids that name no node, repeated ids, the placeholder node on the boundary.
INSTANTIATE_TEST_SUITE_P(
    Meshes, SameMesh,
    testing::Values(
        MeshCase{"MyfileAneu", "myfile.aneu"}, MeshCase{"MyfileNeu", "meshes/myfile.neu"},
        MeshCase{"CubeAneu", "meshes/cube.aneu"}, MeshCase{"CubeNeu", "meshes/cube.neu"},
        MeshCase{"TetraAneu", "meshes/tetra.aneu"}, MeshCase{"TetraNeu", "meshes/tetra.neu"},
        MeshCase{"Box222Aneu", "meshes/box-2x2x2.aneu"},
        MeshCase{"Box222Neu", "meshes/box-2x2x2.neu"},
        MeshCase{"Box321Aneu", "meshes/box-3x2x1.aneu"}, MeshCase{"Meshgen4Aneu", nullptr, {"4"}},
        // Records and nodes enough for several chunks of work.
        MeshCase{"Meshgen20x24x12Aneu", nullptr, {"20", "24", "12"}},
        MeshCase{"Meshgen523Neu", nullptr, {"5", "2", "3"}, nullptr, "neu"},
        MeshCase{"AneuWorkedExample",
                 nullptr,
                 {},
                 "4 3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 4\n5 1 2 3 4\n2 3\n7 1 2 4\n8 2 4 1\n"},
        MeshCase{"NeuWorkedExample",
                 nullptr,
                 {},
                 "6\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 1\n1\n5 1 2 3 4\n1\n7 1 2 4 3\n",
                 "neu"},
        MeshCase{"AneuEmptySections", nullptr, {}, "0 3 0 4 0 3"},
        MeshCase{"AneuZeroWidth", nullptr, {}, "1 3 0 0 0 2 0 5 6 1 3 9 1 1 1"},
        MeshCase{"AneuNegativeWidth", nullptr, {}, "1 3 0 0 0 2 -4 5 6 1 -2 9"},
        MeshCase{
            "AneuIdsThatNameNoNode", nullptr, {}, "2 3 0 0 0 1 1 1 1 4 7 1 2 99 -1 1 3 3 1 2 3"},
        MeshCase{"AneuIdOneBehindTheNodes", nullptr, {}, "3 3 0 0 0 1 0 0 0 1 0 1 4 2 1 2 3 4 0 3"},
        MeshCase{"AneuRepeatedIds",
                 nullptr,
                 {},
                 "4 3 0 0 0 1 0 0 0 1 0 0 0 1 2 4 1 4 4 4 3 1 2 3 1 1 1 3 0 1 0 0"},
        MeshCase{"AneuFlatAndNeedleElements",
                 nullptr,
                 {},
                 "6 3 0 0 0 0.1 0 0 0 1 0 0 0 1 1 1 0 0.5 0.5 0 3 4 1 1 2 3 4 1 2 3 4 5 2 1 2 3 6 "
                 "1 3 1 2 3 2 2 3 4 3 1 4 5"},
        MeshCase{"NeuNodeCountOfOne", nullptr, {}, "1 1 5 0 0 0 0 1 3 1 1 1 1", "neu"},
        // Records of 70000 ids would get 2.4x10^9 midpoints each: no width holds that, but a
        // table without records has nothing to refine.
        MeshCase{"AneuHugeWidthWithoutRecords", nullptr, {}, "0 3 0 70000 0 3"}),
    [](const testing::TestParamInfo<MeshCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Nodes 1 to 4 of the geometry examples, and one element over them in the given order.
meshprobe::Mesh oneTetrahedron(const std::vector<double>& points, std::vector<std::int32_t> ids) {
  meshprobe::Mesh mesh;
  mesh.coordinates.insert(mesh.coordinates.end(), points.begin(), points.end());
  mesh.summits.resize(mesh.coordinates.size() / 3, 0);
  mesh.elements.append(ids.data(), ids.size());
  mesh.materials.push_back(1);
  return mesh;
}

// A fan of tetrahedra around the edge from node 1 to node 2, and triangles beside it, some with
// an edge that no tetrahedron has: node 1 meets every other node, far more edges than one short
// list of a bucket groups, and the records fill several chunks of work.
meshprobe::Mesh fanOfTetrahedra(int blades) {
  meshprobe::Mesh mesh;
  mesh.coordinates.insert(mesh.coordinates.end(), {0, 0, 0, 0, 0, 1});
  for (int k = 0; k < blades + 1; ++k) {
    const double turn = 6.283185307179586 * k / (blades + 1);
    mesh.coordinates.insert(mesh.coordinates.end(), {std::cos(turn), std::sin(turn), k % 3 * 0.25});
  }
  mesh.summits.assign(mesh.coordinates.size() / 3, 0);
  for (std::int32_t k = 3; k < blades + 3; ++k) {
    const std::int32_t ids[] = {1, 2, k, k + 1};
    mesh.elements.append(ids, 4);
    mesh.materials.push_back(1);
  }
  for (std::int32_t k = 3; k + 2 < blades + 4; k += 7) {
    const std::int32_t ids[] = {k + 2, 1, k};
    mesh.boundary.append(ids, 3);
    mesh.borders.push_back(2);
  }
  return mesh;
}

// Refine of the fan on 1, 2 and 7 threads against midpoints numbered by a plain map, edge by
// edge in table order.
TEST(CompactRefine, NumbersTheMidpointsInTheOrderTheEdgesAreFirstMet) {
  const meshprobe::Mesh mesh = fanOfTetrahedra(20000);
  meshprobe::Mesh expected = mesh;
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> midpoints;
  for (meshprobe::IdTable* table : {&expected.elements, &expected.boundary}) {
    meshprobe::IdTable refined(table->width() + table->width() * (table->width() - 1) / 2);
    for (std::size_t r = 0; r < table->size(); ++r) {
      std::vector<std::int32_t> ids((*table)[r].begin(), (*table)[r].end());
      for (std::size_t i = 0; i < (*table)[r].size(); ++i) {
        for (std::size_t j = i + 1; j < (*table)[r].size(); ++j) {
          const std::int32_t a = ids[i], b = ids[j];
          const auto made = midpoints.emplace(std::minmax(a, b),
                                              static_cast<std::int32_t>(expected.summits.size()));
          if (made.second) {
            for (int axis = 0; axis < 3; ++axis) {
              expected.coordinates.push_back(
                  (expected.coordinates[3 * a + axis] + expected.coordinates[3 * b + axis]) / 2);
            }
            expected.summits.push_back(0);
          }
          ids.push_back(made.first->second);
        }
      }
      refined.append(ids.data(), ids.size());
    }
    *table = std::move(refined);
  }
  for (const int threads : {1, 2, 7}) {
    const ThreadCount count(threads);
    meshprobe::Mesh refined = mesh;
    meshprobe::refine(refined);
    EXPECT_EQ(comparison::meshDifference(refined, expected), "") << threads << " threads";
  }
}

// Ids that name no node in several chunks of the node-id checks: the error names the first of
// them in table order on every thread count, and the mesh is left as it was.
struct BadIdCase {
  const char* name;
  std::function<void(meshprobe::Mesh&)> operation;
  const char* message;
};

class FirstBadNodeId : public testing::TestWithParam<BadIdCase> {};

TEST_P(FirstBadNodeId, IsReportedOnEveryThreadCount) {
  meshprobe::Mesh mesh = fanOfTetrahedra(90000);
  const auto last = static_cast<std::int32_t>(mesh.summits.size());
  mesh.elements.mutableIds()[4 * 70000 + 2] = last;  // one behind the last node
  mesh.elements.mutableIds()[4 * 40000 + 3] = -7;
  mesh.elements.mutableIds()[4 * 85000] = 1 << 30;
  for (const int threads : {1, 2, 7}) {
    const ThreadCount count(threads);
    meshprobe::Mesh tried = mesh;
    EXPECT_EQ(comparison::errorOf([&] { GetParam().operation(tried); }), GetParam().message)
        << threads << " threads";
    EXPECT_EQ(comparison::meshDifference(tried, mesh), "") << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FirstBadNodeId,
    testing::Values(BadIdCase{"Refine", [](meshprobe::Mesh& mesh) { meshprobe::refine(mesh); },
                              "out_of_range: refine: the element at position 40000 of the element "
                              "table names node id "
                              "-7, outside 0..90003"},
                    BadIdCase{"Neighbours",
                              [](meshprobe::Mesh& mesh) { meshprobe::neighbours(mesh); },
                              "out_of_range: neighbours: the element at position 40000 of the "
                              "element table names node "
                              "id -7, outside 0..90004"}),
    [](const testing::TestParamInfo<BadIdCase>& info) { return std::string(info.param.name); });

// The measures of every element, which run in chunks too, throw for the first bad id in element
// order as well.
INSTANTIATE_TEST_SUITE_P(
    Measures, FirstBadNodeId,
    testing::Values(
        BadIdCase{"Volumes", [](meshprobe::Mesh& mesh) { meshprobe::volumes(mesh); },
                  "out_of_range: node id -7 is not an index of the node table (size 90004)"},
        BadIdCase{"Flatness", [](meshprobe::Mesh& mesh) { meshprobe::flatElements(mesh); },
                  "out_of_range: node id -7 is not an index of the node table (size 90004)"}),
    [](const testing::TestParamInfo<BadIdCase>& info) { return std::string(info.param.name); });

TEST(CompactGeometry, GivesTheVolumesAndFlatnessOfTheExamples) {
  const std::vector<double> corner = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(meshprobe::volume(oneTetrahedron(corner, {1, 2, 3, 4}), 0), 1.0 / 6);
  EXPECT_EQ(meshprobe::volume(oneTetrahedron(corner, {2, 1, 3, 4}), 0), -1.0 / 6);
  const std::vector<double> needle = {0, 0, 0, 0.1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::vector<double> regular = {1, 1, 1, 1, -1, -1, -1, 1, -1, -1, -1, 1};
  EXPECT_EQ(meshprobe::flatElements(oneTetrahedron(needle, {1, 2, 3, 4})),
            std::vector<std::uint8_t>{1});
  EXPECT_FALSE(meshprobe::isFlat(oneTetrahedron(regular, {1, 2, 3, 4}), 0));
  EXPECT_FALSE(meshprobe::isFlat(oneTetrahedron(corner, {4, 1, 2, 3}), 0));
  // A triangle has one node id besides the ends of its shortest edge: is_small refuses it.
  EXPECT_THROW(meshprobe::isFlat(oneTetrahedron(corner, {1, 2, 3}), 0), std::invalid_argument);
  EXPECT_THROW(meshprobe::volume(oneTetrahedron(corner, {1, 2, 3}), 0), std::invalid_argument);
  EXPECT_THROW(meshprobe::volume(oneTetrahedron(corner, {1, 2, 3, 5}), 0), std::out_of_range);
}

}  // namespace
