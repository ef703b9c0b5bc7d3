// meshgen's boxes, loaded back with the project's own readers: counts, orientation, borders,
// materials and conformity.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "meshprobe/MeshLoader.h"

namespace {

using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;

// Each row pairs the size arguments as typed with the cube counts they must mean: {"2"} beside {2,
// 2, 2} states that a single count applies to all three axes.
struct BoxCase {
  const char* name;
  std::vector<std::string> sizeArgs;
  std::array<long long, 3> cubes;
  // Used both as the value of --format and as the file's extension in SetUp, so the string has to
  // suit both.
  const char* format;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure;
// without it the struct would show as raw bytes.
std::ostream& operator<<(std::ostream& out, const BoxCase& box) {
  return out << box.name;
}

using Face = std::array<int, 3>;

// Sorting makes a key that does not depend on the order of the corners: (7, 2, 5) and (5, 7, 2)
// both become {2, 5, 7}. The orientation of the face is lost.
Face sortedFace(int a, int b, int c) {
  Face face{a, b, c};
  std::sort(face.begin(), face.end());
  return face;
}

class MeshgenBoxTest : public ::testing::TestWithParam<BoxCase> {
 protected:
  // meshgen runs anew for each test of each row. A failed ASSERT here makes GoogleTest skip the
  // test body, so the bodies may use loader_ without a null check.
  void SetUp() override {
    const BoxCase& box = GetParam();
    const std::string path = dir_.path() + "/box." + box.format;
    std::vector<std::string> args = {"--format", box.format, "-o", path};
    args.insert(args.end(), box.sizeArgs.begin(), box.sizeArgs.end());
    const testsupport::ProgramRun run = runProgram(testsupport::meshgenBinary(), args);
    ASSERT_EQ(run.status, 0) << run.err;
    text_ = readFile(path);
    loader_ = testsupport::loadMesh(path);
  }

  // Declared first and so destroyed last, after the loader that was built from a file inside it.
  TempDir dir_;
  std::string text_;
  std::unique_ptr<MeshLoader> loader_;
};

TEST_P(MeshgenBoxTest, HasTheCountsOfTheBox) {
  const auto [nx, ny, nz] = GetParam().cubes;
  // The last + 1 is the entry at index 0, as node ids start at 1. For 3 x 2 x 1 cubes: 4 * 3 * 2 +
  // 1 = 25 entries.
  EXPECT_EQ(loader_->Get_Nodes().size(),
            static_cast<std::size_t>((nx + 1) * (ny + 1) * (nz + 1) + 1));
  // Six tetrahedra fill a cube, so 3 x 2 x 1 gives 36.
  EXPECT_EQ(loader_->Get_FiniteElements().size(), static_cast<std::size_t>(6 * nx * ny * nz));
  // Each outer square is cut into two triangles and each side has an opposite one, hence the 4.
  // For 3 x 2 x 1: 4 * (6 + 2 + 3) = 44.
  EXPECT_EQ(loader_->Get_BFEs().size(),
            static_cast<std::size_t>(4 * (nx * ny + ny * nz + nx * nz)));
  for (const FiniteElement& fe : loader_->Get_FiniteElements()) {
    ASSERT_EQ(fe.nodes_id.size(), 4u);
  }
}

TEST_P(MeshgenBoxTest, NodesLieOnTheGridOfTheUnitBox) {
  const auto [nx, ny, nz] = GetParam().cubes;
  const std::vector<Node>& nodes = loader_->Get_Nodes();
  // Starts at 1 to pass over the entry at index 0, which is no grid point.
  for (std::size_t id = 1; id < nodes.size(); ++id) {
    // Nodes are numbered with x running fastest, then y, then z. For 3 x 2 x 1, id 18 has index
    // 17: i = 17 % 4 = 1, j = 17 / 4 % 3 = 1, k = 17 / 12 = 1, the point (1/3, 1/2, 1).
    const long long index = static_cast<long long>(id) - 1;
    const long long i = index % (nx + 1);
    const long long j = index / (nx + 1) % (ny + 1);
    const long long k = index / ((nx + 1) * (ny + 1));
    // Compared without a tolerance: thirds or sevenths pass only if the file's digits read back as
    // the very double that the division gives.
    ASSERT_EQ(nodes[id].x, static_cast<double>(i) / nx) << "node " << id;
    ASSERT_EQ(nodes[id].y, static_cast<double>(j) / ny) << "node " << id;
    ASSERT_EQ(nodes[id].z, static_cast<double>(k) / nz) << "node " << id;
  }
}

TEST_P(MeshgenBoxTest, EveryTetrahedronHasPositiveVolumeAndTogetherTheyFillTheBox) {
  const auto [nx, ny, nz] = GetParam().cubes;
  const double expected = 1.0 / (6.0 * nx * ny * nz);
  double total = 0;
  for (const FiniteElement& fe : loader_->Get_FiniteElements()) {
    const double volume = loader_->volume(fe);
    // The expected volume is positive and far larger than the tolerance, so an element of the
    // opposite orientation fails here too.
    ASSERT_NEAR(volume, expected, 1e-12) << "element " << fe.fe_id;
    total += volume;
  }
  // The largest box has 630 elements; each may be off by 1e-12, which adds up to less than this
  // tolerance.
  EXPECT_NEAR(total, 1.0, 1e-9);
}

TEST_P(MeshgenBoxTest, BoundaryTrianglesLieOnTheirBorderPlane) {
  std::map<int, int> perBorder;
  for (const BoundaryFiniteElement& bfe : loader_->Get_BFEs()) {
    // The range is asserted first because the border id picks an index into coordinates: a 7 would
    // give axis 3, past the end.
    ASSERT_GE(bfe.border_id, 1);
    ASSERT_LE(bfe.border_id, 6);
    ++perBorder[bfe.border_id];
    // Borders go in pairs per axis, the low side first. Border 4: axis 3 / 2 = 1 and plane 3 % 2 =
    // 1, so y must be 1.
    const int axis = (bfe.border_id - 1) / 2;
    const double plane = (bfe.border_id - 1) % 2;
    for (std::size_t k = 0; k < 3; ++k) {
      const Node& node = loader_->Get_Nodes()[bfe.nodes_id[k]];
      const double coordinates[3] = {node.x, node.y, node.z};
      ASSERT_EQ(coordinates[axis], plane) << "boundary element " << bfe.bfe_id;
      ASSERT_TRUE(node.is_summit);
    }
    // NEU boundary records hold four ids, and a triangle fills the fourth by repeating its first.
    if (std::string(GetParam().format) == "neu") {
      ASSERT_EQ(bfe.nodes_id.size(), 4u);
      EXPECT_EQ(bfe.nodes_id[3], bfe.nodes_id[0]);
    } else {
      ASSERT_EQ(bfe.nodes_id.size(), 3u);
    }
  }
  const auto [nx, ny, nz] = GetParam().cubes;
  // Borders 1 and 2 face along x and have ny * nz squares of two triangles. Comparing whole maps
  // also catches a border that has no triangles at all.
  const std::map<int, int> expected = {{1, 2 * ny * nz}, {2, 2 * ny * nz}, {3, 2 * nx * nz},
                                       {4, 2 * nx * nz}, {5, 2 * nx * ny}, {6, 2 * nx * ny}};
  EXPECT_EQ(perBorder, expected);
}

// Every face of a tetrahedron is shared with exactly one other tetrahedron, unless it lies on
// the outside, where it is exactly one boundary triangle.
TEST_P(MeshgenBoxTest, IsConformingAndItsBoundaryIsTheOpenFaces) {
  std::map<Face, int> tetsPerFace;
  for (const FiniteElement& fe : loader_->Get_FiniteElements()) {
    const std::vector<int>& n = fe.nodes_id;
    // Each of the four lines leaves out one node and so names the face opposite to it.
    ++tetsPerFace[sortedFace(n[1], n[2], n[3])];
    ++tetsPerFace[sortedFace(n[0], n[2], n[3])];
    ++tetsPerFace[sortedFace(n[0], n[1], n[3])];
    ++tetsPerFace[sortedFace(n[0], n[1], n[2])];
  }
  std::map<Face, int> trianglesPerFace;
  for (const BoundaryFiniteElement& bfe : loader_->Get_BFEs()) {
    // The first three ids suffice in both formats, as the fourth of a NEU record repeats one of
    // them.
    ++trianglesPerFace[sortedFace(bfe.nodes_id[0], bfe.nodes_id[1], bfe.nodes_id[2])];
  }
  std::map<Face, int> openFaces;
  for (const auto& [face, count] : tetsPerFace) {
    ASSERT_LE(count, 2) << face[0] << " " << face[1] << " " << face[2];
    // A face counted once is open. The value 1 also limits the triangles: two on one face, or one
    // on an interior face, make the maps differ.
    if (count == 1) openFaces[face] = 1;
  }
  EXPECT_EQ(trianglesPerFace, openFaces);
}

TEST_P(MeshgenBoxTest, MaterialsAreTheQuadrantsInXAndY) {
  for (const FiniteElement& fe : loader_->Get_FiniteElements()) {
    double cx = 0;
    double cy = 0;
    for (const int id : fe.nodes_id) {
      cx += loader_->Get_Nodes()[id].x / 4;
      cy += loader_->Get_Nodes()[id].y / 4;
    }
    const auto [nx, ny, nz] = GetParam().cubes;
    // The quadrant of the cube that holds the centroid, as a cube index test.
    const bool highX = 2 * static_cast<long long>(cx * nx) >= nx;
    // The centroid lies inside its cube, so truncation gives the cube's index. With 3 cubes,
    // indices 0 and 1 are low (2 * 1 < 3) and 2 is high; with 1 cube there is no high half.
    // Materials are then 1 to 4, x adding 1 and y adding 2.
    const bool highY = 2 * static_cast<long long>(cy * ny) >= ny;
    ASSERT_EQ(fe.mat_id, 1 + (highX ? 1 : 0) + (highY ? 2 : 0)) << "element " << fe.fe_id;
  }
}

TEST_P(MeshgenBoxTest, WritesTheSameBytesToStandardOutputEveryTime) {
  // Without -o the mesh goes to standard output, which must match the file that SetUp had written.
  std::vector<std::string> args = {"--format", GetParam().format};
  args.insert(args.end(), GetParam().sizeArgs.begin(), GetParam().sizeArgs.end());
  const testsupport::ProgramRun first = runProgram(testsupport::meshgenBinary(), args);
  const testsupport::ProgramRun second = runProgram(testsupport::meshgenBinary(), args);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, text_);
  EXPECT_EQ(second.out, text_);
}

// Unequal counts reveal swapped axes, which a cube would hide. The lambda's result becomes part of
// the test name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Boxes, MeshgenBoxTest,
    ::testing::Values(BoxCase{"OneCubeAneu", {"1"}, {1, 1, 1}, "aneu"},
                      BoxCase{"TwoCubedAneu", {"2"}, {2, 2, 2}, "aneu"},
                      BoxCase{"TwoCubedNeu", {"2"}, {2, 2, 2}, "neu"},
                      BoxCase{"ThreeByTwoByOneAneu", {"3", "2", "1"}, {3, 2, 1}, "aneu"},
                      BoxCase{"OneByFourByThreeNeu", {"1", "4", "3"}, {1, 4, 3}, "neu"},
                      BoxCase{"FiveByThreeBySevenAneu", {"5", "3", "7"}, {5, 3, 7}, "aneu"}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// The sample boxes in meshes/ are what meshgen writes for their sizes.
struct SampleCase {
  const char* file;
  std::vector<std::string> args;
};

// The other hook by which GoogleTest prints a parameter; it takes the stream as a pointer.
void PrintTo(const SampleCase& row, std::ostream* out) {
  *out << row.file;
}

class MeshgenSampleTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(MeshgenSampleTest, SampleIsCurrent) {
  // The comparison is byte for byte, so a change to meshgen's output also calls for new sample
  // files.
  const testsupport::ProgramRun run = runProgram(testsupport::meshgenBinary(), GetParam().args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, readFile(testsupport::sourceDir() + "/meshes/" + GetParam().file));
}

// Without a name function the tests are numbered; the file names hold '-' and '.', which a test
// name may not.
INSTANTIATE_TEST_SUITE_P(Samples, MeshgenSampleTest,
                         ::testing::Values(SampleCase{"box-2x2x2.aneu", {"2"}},
                                           SampleCase{"box-2x2x2.neu", {"--format", "neu", "2"}},
                                           SampleCase{"box-3x2x1.aneu", {"3", "2", "1"}}));

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  // Searched for as a part of standard error, so it need not be the whole line.
  const char* message;
};

std::ostream& operator<<(std::ostream& out, const UsageCase& usage) {
  return out << usage.name;
}

class MeshgenUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(MeshgenUsageTest, FailsWithAMessageAndWritesNoMesh) {
  const testsupport::ProgramRun run = runProgram(testsupport::meshgenBinary(), GetParam().args);
  EXPECT_NE(run.status, 0);
  // Standard output must stay empty, so that a pipe never receives part of a mesh after a bad
  // command line.
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("usage: meshgen"), std::string::npos) << run.err;
}

// For IdsOverflow, 2000 cubes a side need 2001 cubed, about 8 billion nodes, while an int ends at
// 2,147,483,647.
INSTANTIATE_TEST_SUITE_P(
    BadCommandLines, MeshgenUsageTest,
    ::testing::Values(
        UsageCase{"NoSize", {}, "expected one cube count N or three counts NX NY NZ, got 0"},
        UsageCase{
            "TwoSizes", {"2", "3"}, "expected one cube count N or three counts NX NY NZ, got 2"},
        UsageCase{"Zero", {"0"}, "expected a positive whole number of cubes, got '0'"},
        UsageCase{
            "Negative", {"2", "-1", "2"}, "expected a positive whole number of cubes, got '-1'"},
        UsageCase{"NotANumber", {"2x"}, "expected a positive whole number of cubes, got '2x'"},
        UsageCase{"UnknownFormat",
                  {"--format", "vtk", "2"},
                  "expected --format aneu or --format neu, got 'vtk'"},
        UsageCase{"FormatWithoutValue", {"2", "--format"}, "--format needs a value"},
        UsageCase{"OutputWithoutFile", {"2", "-o"}, "-o needs a value"},
        UsageCase{"UnknownOption", {"--fast", "2"}, "unknown option '--fast'"},
        UsageCase{"IdsOverflow", {"2000"}, "ids would not fit in an int"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// The directory "missing" is not created, so opening the file fails. Here the status must be
// exactly 1, not just non-zero.
TEST(MeshgenOutputTest, ReportsAnOutputFileItCannotOpen) {
  const TempDir dir;
  const testsupport::ProgramRun run =
      runProgram(testsupport::meshgenBinary(), {"-o", dir.path() + "/missing/box.aneu", "2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot open " + dir.path() + "/missing/box.aneu for writing"),
            std::string::npos)
      << run.err;
}

}  // namespace
