// Partitions of the elements: the dual graph against the face counts of check(), METIS's parts
// against a recount of the faces between them, and the split meshes put back together through
// their global ids.
#include "meshprobe/Partition.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "HeardProgress.h"
#include "MeshFixtures.h"
#include "TestSupport.h"
#include "ThreadCount.h"
#include "meshprobe/Inspection.h"
#include "meshprobe/MeshIO.h"

namespace {

using testsupport::operator<<;  // cases print by name

using meshprobe::DualGraph;
using meshprobe::Mesh;
using meshprobe::MeshPart;
using meshprobe::Partition;

Mesh box(const testsupport::TempDir& dir, const std::vector<std::string>& cubes) {
  const std::string path = dir.path() + "/box.aneu";
  std::vector<std::string> args{"-o", path};
  args.insert(args.end(), cubes.begin(), cubes.end());
  const auto run = testsupport::runProgram(testsupport::meshgenBinary(), args);
  if (run.status != 0) throw std::runtime_error("meshgen failed: " + run.err);
  return meshprobe::read(path);
}

using Face = std::array<std::int32_t, 3>;

// Every face of the elements' corners with the elements that have it, by a std::map: the
// plain way that the hash table of the dual graph must agree with.
std::map<Face, std::vector<std::int32_t>> facesByMap(const Mesh& mesh) {
  std::map<Face, std::vector<std::int32_t>> faces;
  // Each row leaves out one of the corners 0 to 3, which gives the four triangles of a
  // tetrahedron. Ids behind the fourth are not looked at, so this recount fits tetrahedra but not
  // the pyramids, prisms and hexahedra of mixedKinds().
  static constexpr int kFaces[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
  for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
    for (const auto& corners : kFaces) {
      Face face{mesh.elements[e][corners[0]], mesh.elements[e][corners[1]],
                mesh.elements[e][corners[2]]};
      // Sorting makes the key independent of the corner order: two elements that list a common
      // face as 4, 2, 3 and as 3, 4, 2 both arrive at {2, 3, 4}. Without it a shared face would
      // look like two outer ones.
      std::sort(face.begin(), face.end());
      // Elements are visited in rising order, so each list is ascending. One entry means a face on
      // the outer surface, two a face between neighbours.
      faces[face].push_back(static_cast<std::int32_t>(e));
    }
  }
  return faces;
}

// The graph keeps all neighbour lists in one array, and offsets[e] to offsets[e + 1] bounds the
// list of element e. Reading the last element therefore needs one offset more than there are
// elements. With offsets {0, 1, 2} and neighbours {1, 0}, element 1 gets the range from 1 to 2,
// which is {0}.
std::vector<std::int32_t> neighboursOf(const DualGraph& graph, std::size_t element) {
  return {graph.neighbours.begin() + graph.offsets[element],
          graph.neighbours.begin() + graph.offsets[element + 1]};
}

// The smallest graph with an edge: the one shared face has to appear from both sides, as neighbour
// 1 of element 0 and neighbour 0 of element 1.
TEST(DualGraph, TwoTetrahedraShareOneFace) {
  const Mesh mesh = testsupport::twoTetrahedra(false);
  const DualGraph graph = meshprobe::dualGraph(mesh);
  EXPECT_EQ(graph.vertices(), 2u);
  EXPECT_EQ(neighboursOf(graph, 0), std::vector<std::int32_t>{1});
  EXPECT_EQ(neighboursOf(graph, 1), std::vector<std::int32_t>{0});
  // Borders 3 and 7 are the outer faces of the first and the second tetrahedron.
  for (std::size_t record = 0; record < mesh.boundary.size(); ++record)
    EXPECT_EQ(graph.boundaryOwners[record], mesh.borders[record] == 3 ? 0 : 1) << record;
}

// Compares the raw arrays and not just the neighbour sets, so midpoint nodes may change neither
// the edges nor their order nor the owners of the boundary triangles.
TEST(DualGraph, QuadraticElementsJoinByTheirCorners) {
  const DualGraph linear = meshprobe::dualGraph(testsupport::twoTetrahedra(false));
  const DualGraph quadratic = meshprobe::dualGraph(testsupport::twoTetrahedra(true));
  EXPECT_EQ(quadratic.offsets, linear.offsets);
  EXPECT_EQ(quadratic.neighbours, linear.neighbours);
  EXPECT_EQ(quadratic.boundaryOwners, linear.boundaryOwners);
}

TEST(DualGraph, AgreesWithTheFacesOfAMap) {
  const testsupport::TempDir dir;
  const Mesh mesh = box(dir, {"4", "3", "5"});
  const DualGraph graph = meshprobe::dualGraph(mesh);
  // A set per element keeps its neighbours ascending and without repeats. The comparison below is
  // by position, so the graph must list its neighbours in ascending order too.
  std::vector<std::set<std::int32_t>> expected(mesh.elements.size());
  for (const auto& [face, elements] : facesByMap(mesh)) {
    // Skips the outer faces, whose list has no elements[1] to read.
    if (elements.size() != 2) continue;
    expected[elements[0]].insert(elements[1]);
    expected[elements[1]].insert(elements[0]);
  }
  for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
    const std::vector<std::int32_t> want(expected[e].begin(), expected[e].end());
    EXPECT_EQ(neighboursOf(graph, e), want) << "element " << e;
  }
  // One interior face is one edge, although the neighbour array holds it twice, once from each
  // end. This ties the graph to a count that check() makes on its own.
  EXPECT_EQ(static_cast<std::int64_t>(graph.edges()), meshprobe::check(mesh).interiorFaces);
  // Every boundary triangle lies on its owner's corners.
  for (std::size_t r = 0; r < mesh.boundary.size(); ++r) {
    const std::int32_t owner = graph.boundaryOwners[r];
    // Has to stop the test: a negative owner cast to std::size_t below would become a huge index
    // into the elements.
    ASSERT_GE(owner, 0) << r;
    const auto corners = mesh.elements[static_cast<std::size_t>(owner)];
    for (const std::int32_t id : mesh.boundary[r])
      EXPECT_NE(std::find(corners.begin(), corners.end(), id), corners.end()) << r;
  }
}

// Three ways for an element to lack four usable corners, each put into a fresh copy of the mesh so
// that one refusal cannot hide another.
TEST(DualGraph, RefusesElementsWithoutFourNodeIds) {
  Mesh outside = testsupport::twoTetrahedra(false);
  // With four ids a row, entry 5 is the second corner of the second element (1 * 4 + 1). The id 99
  // lies beyond the nodes of this small mesh.
  outside.elements.mutableIds()[5] = 99;
  EXPECT_THROW(meshprobe::dualGraph(outside), std::invalid_argument);
  Mesh placeholder = testsupport::twoTetrahedra(false);
  // Node ids count from 1, so 0 names no node.
  placeholder.elements.mutableIds()[0] = 0;
  EXPECT_THROW(meshprobe::dualGraph(placeholder), std::invalid_argument);
  Mesh short_ = testsupport::twoTetrahedra(false);
  const std::int32_t three[] = {1, 2, 3};
  short_.elements.append(three, 3);
  // Keeps one material per element, so that the short record is the one thing out of order in this
  // mesh.
  short_.materials.push_back(1);
  EXPECT_THROW(meshprobe::dualGraph(short_), std::invalid_argument);
}

// `cubes` goes to meshgen as it stands, and `parts` may not exceed the number of elements that
// come out.
struct PartitionCase {
  const char* name;
  std::vector<std::string> cubes;
  std::int32_t parts;
};

class PartitionOfBox : public testing::TestWithParam<PartitionCase> {};

// Recounts everything that a Partition reports from its elementParts alone: the sizes, the cut,
// the extremes and the imbalance. The faces come from facesByMap(), so an error in the dual graph
// cannot confirm itself.
TEST_P(PartitionOfBox, EveryElementInOnePartAndTheCutRecounted) {
  const testsupport::TempDir dir;
  const Mesh mesh = box(dir, GetParam().cubes);
  const std::int32_t parts = GetParam().parts;
  const Partition result = meshprobe::partition(mesh, parts);
  ASSERT_EQ(result.elementParts.size(), mesh.elements.size());
  std::vector<std::int64_t> sizes(static_cast<std::size_t>(parts), 0);
  for (const std::int32_t part : result.elementParts) {
    // Both bounds are assertions that end the test, because `part` is the index into `sizes` two
    // lines on.
    ASSERT_GE(part, 0);
    ASSERT_LT(part, parts);
    ++sizes[static_cast<std::size_t>(part)];
  }
  EXPECT_EQ(result.partSizes, sizes);
  std::int64_t total = 0;
  for (const std::int64_t size : result.partSizes) {
    // partition() may leave no part empty, whereas measurePartition() accepts one, as a later test
    // shows.
    EXPECT_GT(size, 0);
    total += size;
  }
  EXPECT_EQ(total, static_cast<std::int64_t>(mesh.elements.size()));
  std::int64_t cut = 0;
  for (const auto& [face, elements] : facesByMap(mesh)) {
    // The size is tested first, since an outer face has no second element. A face counts once
    // however its elements are numbered, so the cut is in faces and not in the doubled entries of
    // the graph.
    if (elements.size() == 2 &&
        result.elementParts[elements[0]] != result.elementParts[elements[1]])
      ++cut;
  }
  EXPECT_EQ(result.edgeCut, cut);
  EXPECT_EQ(result.largestPart(), *std::max_element(sizes.begin(), sizes.end()));
  EXPECT_EQ(result.smallestPart(), *std::min_element(sizes.begin(), sizes.end()));
  // The imbalance is the largest part over the mean size. Six elements split 3 and 3 give 3 * 2 /
  // 6 = 1.0, and split 4 and 2 they give 4 * 2 / 6 = 1.33.
  EXPECT_DOUBLE_EQ(result.imbalance(),
                   static_cast<double>(result.largestPart()) * parts / static_cast<double>(total));
  // METIS keeps the largest part within 3% of the mean, give or take an element of a small mesh.
  EXPECT_LE(result.largestPart(), 1.03 * static_cast<double>(total) / parts + 1.0);
  // A box hangs together through its faces, so two or more parts that all hold elements must be
  // separated by at least one face.
  if (parts > 1) EXPECT_GT(result.edgeCut, 0);
  // Each boundary element is in the part of the element whose face it is.
  const DualGraph graph = meshprobe::dualGraph(mesh);
  for (std::size_t r = 0; r < mesh.boundary.size(); ++r)
    EXPECT_EQ(result.boundaryParts[r],
              result.elementParts[static_cast<std::size_t>(graph.boundaryOwners[r])]);
  // The same mesh and part count give the same parts.
  EXPECT_EQ(meshprobe::partition(mesh, parts).elementParts, result.elementParts);
}

INSTANTIATE_TEST_SUITE_P(Boxes, PartitionOfBox,
                         testing::Values(PartitionCase{"one_part", {"3"}, 1},
                                         PartitionCase{"two_parts", {"4"}, 2},
                                         PartitionCase{"three_parts_of_a_slab", {"8", "4", "2"}, 3},
                                         PartitionCase{"seven_parts", {"6"}, 7},
                                         PartitionCase{"two_parts_of_one_cube", {"1"}, 2}),
                         [](const testing::TestParamInfo<PartitionCase>& info) {
                           // GoogleTest takes letters, digits and underscores in a parameter's
                           // name, which is why the cases are spelled with underscores.
                           return info.param.name;
                         });

// Two elements allow one part or two. Zero, a negative count and three are refused, and so is a
// mesh without elements even for a single part.
TEST(Partition, RefusesPartCountsThatCannotBe) {
  const Mesh mesh = testsupport::twoTetrahedra(false);
  EXPECT_THROW(meshprobe::partition(mesh, 0), std::invalid_argument);
  EXPECT_THROW(meshprobe::partition(mesh, -3), std::invalid_argument);
  EXPECT_THROW(meshprobe::partition(mesh, 3), std::invalid_argument);
  EXPECT_THROW(meshprobe::partition(Mesh{}, 1), std::invalid_argument);
}

// Hands in the parts by hand, so the expected measures can be worked out without METIS.
TEST(Partition, MeasuresAGivenPartitionAndRefusesBadParts) {
  const Mesh mesh = testsupport::twoTetrahedra(false);
  const DualGraph graph = meshprobe::dualGraph(mesh);
  const Partition apart = meshprobe::measurePartition(mesh, graph, {0, 1}, 2);
  EXPECT_EQ(apart.edgeCut, 1);
  EXPECT_EQ(apart.partSizes, (std::vector<std::int64_t>{1, 1}));
  // Both elements in part 1 leave part 0 empty, which is measured and not refused: no face is cut,
  // the smallest part is 0, and the imbalance is 2 * 2 / 2 = 2.0.
  const Partition together = meshprobe::measurePartition(mesh, graph, {1, 1}, 2);
  EXPECT_EQ(together.edgeCut, 0);
  EXPECT_EQ(together.smallestPart(), 0);
  EXPECT_DOUBLE_EQ(together.imbalance(), 2.0);
  // Part numbers run from 0 to parts - 1, so 2 is out of range for two parts. The next line gives
  // one entry for two elements.
  EXPECT_THROW(meshprobe::measurePartition(mesh, graph, {0, 2}, 2), std::invalid_argument);
  EXPECT_THROW(meshprobe::measurePartition(mesh, graph, {0}, 2), std::invalid_argument);
}

// The parts put back together: every element and boundary element of the whole once among the
// parts' own records, with its ids, material or border and coordinates, through the global ids.
void expectReassembles(const Mesh& mesh, const Partition& partition,
                       const std::vector<MeshPart>& parts, bool ghosts) {
  // An ASSERT in this helper leaves the helper and not the calling test. It comes first because
  // the loop below uses the position in `parts` as the part's number.
  ASSERT_EQ(parts.size(), static_cast<std::size_t>(partition.parts));
  std::vector<int> elementSeen(mesh.elements.size(), 0);
  std::vector<int> boundarySeen(mesh.boundary.size(), 0);
  // Translates a part's node ids into those of the whole. Both count from 1 while the array counts
  // from 0, so local id 3 is looked up at globalNodeIds[2]. at() throws for an id of 0 or one
  // beyond the part's nodes, which then fails the test.
  const auto globalIds = [](const MeshPart& part, meshprobe::Span<std::int32_t> ids) {
    std::vector<std::int32_t> global;
    for (const std::int32_t id : ids)
      global.push_back(static_cast<std::int32_t>(part.globalNodeIds.at(id - 1)));
    return global;
  };
  const auto sameIds = [](meshprobe::Span<std::int32_t> ids) {
    return std::vector<std::int32_t>(ids.begin(), ids.end());
  };
  const DualGraph graph = meshprobe::dualGraph(mesh);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const MeshPart& part = parts[p];
    ASSERT_TRUE(std::is_sorted(part.globalNodeIds.begin(), part.globalNodeIds.end()));
    // nodeCount() is one more than the number of nodes, since ids start at 1 and the place of id 0
    // is counted as well.
    ASSERT_EQ(part.mesh.nodeCount(), part.globalNodeIds.size() + 1);
    for (std::size_t k = 0; k < part.globalNodeIds.size(); ++k) {
      // Compared for exact equality: splitting copies coordinates and computes nothing, so no
      // rounding is allowed for.
      for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(part.mesh.point(k + 1)[axis],
                  mesh.point(static_cast<std::size_t>(part.globalNodeIds[k]))[axis]);
    }
    std::set<std::int64_t> owned;
    for (std::size_t e = 0; e < part.mesh.elements.size(); ++e) {
      const auto global = static_cast<std::size_t>(part.globalElementIds[e]);
      EXPECT_EQ(globalIds(part, part.mesh.elements[e]), sameIds(mesh.elements[global]));
      EXPECT_EQ(part.mesh.materials[e], mesh.materials[global]);
      // A part lists its own elements first and its ghosts behind them. With ownedElements at 10
      // of 14 records, 0 to 9 are its own and 10 to 13 must carry the ghost flag 1.
      const bool own = static_cast<std::int64_t>(e) < part.ownedElements;
      EXPECT_EQ(part.ghostElements[e], own ? 0 : 1);
      // Holds in both directions: an own element must be assigned to this part, and a ghost must
      // be assigned to another.
      EXPECT_EQ(partition.elementParts[global] == static_cast<std::int32_t>(p), own);
      if (own) {
        // Ghosts are left out of the tally, since they are repeated from the part that owns them
        // and would make their elements seem to be present twice.
        ++elementSeen[global];
        owned.insert(static_cast<std::int64_t>(global));
      }
    }
    // The ghosts are exactly the other parts' face neighbours of the part's own elements.
    std::set<std::int64_t> expectedGhosts;
    // Needs `owned` complete, so it runs after the loop over the elements. A neighbour that
    // several own elements share enters the set once.
    for (const std::int64_t e : owned) {
      for (const std::int32_t n : neighboursOf(graph, static_cast<std::size_t>(e)))
        if (!owned.count(n)) expectedGhosts.insert(n);
    }
    const std::set<std::int64_t> ghostsFound(part.globalElementIds.begin() + part.ownedElements,
                                             part.globalElementIds.end());
    // Without ghosts the range behind the own elements has to be empty.
    EXPECT_EQ(ghostsFound, ghosts ? expectedGhosts : std::set<std::int64_t>{});
    for (std::size_t r = 0; r < part.mesh.boundary.size(); ++r) {
      const auto global = static_cast<std::size_t>(part.globalBoundaryIds[r]);
      EXPECT_EQ(globalIds(part, part.mesh.boundary[r]), sameIds(mesh.boundary[global]));
      EXPECT_EQ(part.mesh.borders[r], mesh.borders[global]);
      EXPECT_EQ(partition.boundaryParts[global], static_cast<std::int32_t>(p));
      ++boundarySeen[global];
    }
  }
  // Counts the entries that are exactly 1. An element that was lost (0) or handed out twice (2)
  // lowers the count below the mesh's size, so one comparison catches both.
  EXPECT_EQ(std::count(elementSeen.begin(), elementSeen.end(), 1),
            static_cast<std::ptrdiff_t>(mesh.elements.size()));
  EXPECT_EQ(std::count(boundarySeen.begin(), boundarySeen.end(), 1),
            static_cast<std::ptrdiff_t>(mesh.boundary.size()));
}

struct SplitCase {
  const char* name;
  std::int32_t parts;
  bool ghosts;
};

class SplitOfBox : public testing::TestWithParam<SplitCase> {};

// Uses one graph for the partition, the split and its ghosts. The 5 x 4 x 3 box goes through
// expectReassembles() whole, in parts without ghosts, and in parts with them.
TEST_P(SplitOfBox, PartsReassembleToTheWhole) {
  const testsupport::TempDir dir;
  const Mesh mesh = box(dir, {"5", "4", "3"});
  const DualGraph graph = meshprobe::dualGraph(mesh);
  const Partition partition = meshprobe::partition(mesh, graph, GetParam().parts);
  expectReassembles(mesh, partition,
                    meshprobe::splitMesh(mesh, graph, partition, GetParam().ghosts),
                    GetParam().ghosts);
}

INSTANTIATE_TEST_SUITE_P(Parts, SplitOfBox,
                         testing::Values(SplitCase{"one_part", 1, false},
                                         SplitCase{"four_parts", 4, false},
                                         SplitCase{"four_parts_with_ghosts", 4, true},
                                         SplitCase{"nine_parts_with_ghosts", 9, true}),
                         [](const testing::TestParamInfo<SplitCase>& info) {
                           return info.param.name;
                         });

TEST(SplitMesh, QuadraticPartsKeepTheirMidpoints) {
  const Mesh mesh = testsupport::twoTetrahedra(true);
  const DualGraph graph = meshprobe::dualGraph(mesh);
  // The parts are swapped on purpose: part 0 holds element 1 and part 1 element 0, so a split that
  // took part numbers for element numbers would fail.
  const Partition partition = meshprobe::measurePartition(mesh, graph, {1, 0}, 2);
  const auto parts = meshprobe::splitMesh(mesh, graph, partition, true);
  expectReassembles(mesh, partition, parts, true);
  // Ten ids are the four corners and the six edge midpoints of a quadratic tetrahedron.
  for (const MeshPart& part : parts) EXPECT_EQ(part.mesh.elements.width(), 10);
}

}  // namespace

namespace {

// Picks out names that contain ".tmp-", the mark of the writer's unfinished files. The tests
// expect none to be left, whether the write succeeded or threw.
std::vector<std::string> temporaryFiles(const std::string& directory) {
  std::vector<std::string> found;
  for (const std::string& name : testsupport::entriesOf(directory))
    if (name.find(".tmp-") != std::string::npos) found.push_back(name);
  return found;
}

// Sets up each kind of target: out_0.vtu and out.pvtu exist with old contents, out_1.vtu does not
// exist, and out_2.vtu cannot be replaced. The failure at the last part must not leave the earlier
// ones changed.
TEST(WritePartition, ASplitThatFailsLeavesEveryTargetAsItWas) {
  const testsupport::TempDir dir;
  const Mesh mesh = box(dir, {"3"});
  const DualGraph graph = meshprobe::dualGraph(mesh);
  const Partition partition = meshprobe::partition(mesh, graph, 3);
  const std::string first = dir.write("out_0.vtu", "old part 0\n");
  const std::string pvtu = dir.write("out.pvtu", "old pvtu\n");
  // The last part's target is a directory, which no file can replace.
  ASSERT_EQ(::mkdir((dir.path() + "/out_2.vtu").c_str(), 0700), 0);
  meshprobe::PartitionFileOptions options;
  options.split = true;
  EXPECT_THROW(meshprobe::writePartition(mesh, graph, partition, dir.path() + "/out.pvtu", options),
               std::exception);
  EXPECT_EQ(testsupport::readFile(first), "old part 0\n");
  EXPECT_EQ(testsupport::readFile(pvtu), "old pvtu\n");
  const auto names = testsupport::entriesOf(dir.path());
  // A target that was absent before must be absent after the failure too, even though its own
  // write had nothing in its way.
  EXPECT_EQ(std::count(names.begin(), names.end(), "out_1.vtu"), 0);
  EXPECT_EQ(temporaryFiles(dir.path()), std::vector<std::string>{});
}

TEST(WritePartition, ASplitWritesEveryPartAndThePvtuThatNamesThem) {
  const testsupport::TempDir dir;
  const Mesh mesh = box(dir, {"3"});
  const DualGraph graph = meshprobe::dualGraph(mesh);
  const Partition partition = meshprobe::partition(mesh, graph, 3);
  meshprobe::PartitionFileOptions options;
  options.split = true;
  options.ghosts = true;
  const auto written =
      meshprobe::writePartition(mesh, graph, partition, dir.path() + "/out.vtu", options);
  // The path given ends in .vtu, yet no out.vtu is expected: its stem names the parts and the
  // .pvtu. The order counts as well, with the parts ascending and the .pvtu that refers to them
  // last.
  const std::vector<std::string> expected{dir.path() + "/out_0.vtu", dir.path() + "/out_1.vtu",
                                          dir.path() + "/out_2.vtu", dir.path() + "/out.pvtu"};
  EXPECT_EQ(written, expected);
  const std::string pvtu = testsupport::readFile(dir.path() + "/out.pvtu");
  // Looks at the first and the last piece, the ghost level, and two of the declared arrays.
  // vtkGhostType is the name by which VTK recognises ghost cells.
  for (const char* piece : {"<Piece Source=\"out_0.vtu\"/>", "<Piece Source=\"out_2.vtu\"/>",
                            "GhostLevel=\"1\"", "Name=\"vtkGhostType\"", "Name=\"global_node_id\""})
    EXPECT_NE(pvtu.find(piece), std::string::npos) << piece;
  EXPECT_EQ(temporaryFiles(dir.path()), std::vector<std::string>{});
}

// A split tells one progress for all its parts, as one write would, and writes the same files.
TEST(WritePartition, ASplitTellsTheProgressOfAllItsParts) {
  const testsupport::TempDir dir;
  const Mesh mesh = box(dir, {"12"});
  const DualGraph graph = meshprobe::dualGraph(mesh);
  const Partition partition = meshprobe::partition(mesh, graph, 3);
  meshprobe::PartitionFileOptions options;
  options.split = true;
  const testsupport::ThreadCount threads(1);
  // Written before the hook is put into the same `options`, so this run is the one without a
  // listener.
  meshprobe::writePartition(mesh, graph, partition, dir.path() + "/quiet.vtu", options);
  testsupport::HeardProgress heard;
  options.write.progress = heard.hook();
  meshprobe::writePartition(mesh, graph, partition, dir.path() + "/told.vtu", options);
  testsupport::expectOrderlyProgress(heard, 1);
  // The .pvtu files are left out of the comparison: they name their pieces by stem, so told.pvtu
  // and quiet.pvtu differ by design.
  for (const char* part : {"_0.vtu", "_1.vtu", "_2.vtu"}) {
    EXPECT_EQ(testsupport::readFile(dir.path() + "/told" + part),
              testsupport::readFile(dir.path() + "/quiet" + part))
        << part;
  }
}

// `message` is a fragment that the refusal must contain, not its whole text.
struct RefusedOutput {
  const char* name;
  const char* path;
  bool split;
  const char* message;
};

class RefusedPartitionOutput : public testing::TestWithParam<RefusedOutput> {};

// Asks partitionFileFormat() alone, with a path and options but no mesh, so the refusal has to
// come from these two before any partitioning or writing.
TEST_P(RefusedPartitionOutput, IsRefusedBeforeAnythingIsWritten) {
  meshprobe::PartitionFileOptions options;
  options.split = GetParam().split;
  try {
    meshprobe::partitionFileFormat(GetParam().path, options);
    // Reached when nothing was thrown. An exception of another type passes the handler by and
    // fails the test as well.
    FAIL() << "accepted " << GetParam().path;
  } catch (const std::invalid_argument& refused) {
    EXPECT_NE(std::string(refused.what()).find(GetParam().message), std::string::npos)
        << refused.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedPartitionOutput,
    testing::Values(
        RefusedOutput{"format_without_cell_data", "out.aneu", false,
                      "out.aneu: cannot write a partition as aneu"},
        RefusedOutput{"tetgen_split", "out.ele", true, "cannot write a partition as tetgen"},
        RefusedOutput{"pvtu_of_one_file", "out.pvtu", false, "give --split"},
        RefusedOutput{"split_to_standard_output", "-", true, "cannot go to standard output"},
        RefusedOutput{"no_extension", "out", false, "no format known for this path"}),
    [](const testing::TestParamInfo<RefusedOutput>& info) { return info.param.name; });

}  // namespace

namespace {

// Two hexahedra side by side, a pyramid on the first one's top, a tetrahedron on a side of the
// pyramid and a prism against the second hexahedron's far side: every 3-D kind, joined through
// quadrangles and a triangle. Nodes of the two cubes are 1 + x + 3y + 6z on the grid x 0..2,
// y 0..1, z 0..1; 13 is the pyramid's apex, 14 the tetrahedron's tip, 15 and 16 the prism's far
// edge.
Mesh mixedKinds() {
  Mesh mesh;
  // x runs fastest, then y, then z, which yields the ids of the formula above: the corner (2, 1,
  // 1) is node 1 + 2 + 3 + 6 = 12.
  for (int z = 0; z <= 1; ++z)
    for (int y = 0; y <= 1; ++y)
      for (int x = 0; x <= 2; ++x)
        mesh.coordinates.insert(mesh.coordinates.end(), {1.0 * x, 1.0 * y, 1.0 * z});
  mesh.coordinates.insert(mesh.coordinates.end(),
                          {0.5, 0.5, 2.0, 0.5, -1.0, 1.5, 3.0, 0.5, 0.0, 3.0, 0.5, 1.0});
  // 16 nodes and the unused place of id 0.
  mesh.summits.assign(17, 0);
  // The width is that of the longest record, the hexahedron's eight ids. The pyramid, tetrahedron
  // and prism are appended with their own shorter lengths.
  mesh.elements = meshprobe::IdTable(8);
  const std::vector<std::vector<std::int32_t>> records{{1, 2, 5, 4, 7, 8, 11, 10},
                                                       {2, 3, 6, 5, 8, 9, 12, 11},
                                                       {7, 8, 11, 10, 13},
                                                       {7, 8, 13, 14},
                                                       {3, 6, 15, 9, 12, 16}};
  for (const auto& record : records) {
    mesh.elements.append(record.data(), record.size());
    mesh.materials.push_back(1);
  }
  mesh.boundary = meshprobe::IdTable(4);
  // The underside of the first hexahedron, a triangular end of the prism and a free side of the
  // tetrahedron, so that owners of three kinds are looked up through faces of three and four
  // nodes.
  const std::vector<std::vector<std::int32_t>> faces{{1, 4, 5, 2}, {3, 15, 6}, {7, 14, 13}};
  for (const auto& face : faces) {
    mesh.boundary.append(face.data(), face.size());
    mesh.borders.push_back(2);
  }
  meshprobe::markSummits(mesh);
  return mesh;
}

TEST(DualGraph, JoinsElementsOfEveryKindThroughTheirFaces) {
  const Mesh mesh = mixedKinds();
  const DualGraph graph = meshprobe::dualGraph(mesh);
  // The joints are 2-5-11-8 between the hexahedra, 7-8-11-10 under the pyramid, 3-6-12-9 at the
  // prism, and the triangle 7-8-13 between pyramid and tetrahedron. That makes four edges, each
  // listed from both ends.
  const std::vector<std::vector<std::int32_t>> expected{{1, 2}, {0, 4}, {0, 3}, {2}, {1}};
  for (std::size_t e = 0; e < expected.size(); ++e)
    EXPECT_EQ(neighboursOf(graph, e), expected[e]) << "element " << e;
  EXPECT_EQ(graph.boundaryOwners, (std::vector<std::int32_t>{0, 4, 3}));
}

TEST(SplitMesh, PartsOfMixedKindsReassemble) {
  const Mesh mesh = mixedKinds();
  const DualGraph graph = meshprobe::dualGraph(mesh);
  // Part 1 gets the second hexahedron and the prism, so the face between the two hexahedra is the
  // only one cut. Each part then receives the other's hexahedron as its single ghost.
  const Partition partition = meshprobe::measurePartition(mesh, graph, {0, 1, 0, 0, 1}, 2);
  EXPECT_EQ(partition.edgeCut, 1);
  expectReassembles(mesh, partition, meshprobe::splitMesh(mesh, graph, partition, true), true);
}

}  // namespace
