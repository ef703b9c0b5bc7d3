// The whole demonstration, run as a program and compared byte for byte with a transcript worked
// out by hand for each mesh (tests/transcripts/*.expected hold nothing but the expected standard
// output). How each transcript follows from its mesh is noted beside the case.
//
// The lines every transcript shares: the argument line, the three load messages, the material 1
// query and the nodes 2 4 7 query (ids each followed by a blank, or "No such finite elements"),
// the neighbours of node 8 before the insertion, "Now I'll insert new nodes", and element 0 after
// the insertion, its form joined to "Now zero finite element is like:". Element 0 is the first
// element the insertion meets, so with n nodes its six edges take the new ids n + 1 to n + 6 in
// get_edges order, unless it lists an edge twice.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "OutOfRangeCheck.h"
#include "TestSupport.h"

namespace {

using testsupport::operator<<;  // cases print by name

using testsupport::readFile;
using testsupport::runProgram;
using testsupport::sourceDir;

struct Failure {
  const char* table;  // "" when the run ends normally
  long long position;
  long long id;
};

const Failure kNone{"", 0, 0};

struct TranscriptCase {
  const char* name;
  // A mesh of the source tree (meshText empty), run from `workingDir` below the source tree, or a
  // mesh written to a fresh directory under `fileName` and run from there.
  const char* workingDir;
  const char* fileName;
  std::string meshText;
  std::vector<std::string> args;
  const char* expected;
  int status;
  Failure failure;
};

class TranscriptTest : public testing::TestWithParam<TranscriptCase> {};

TEST_P(TranscriptTest, PrintsTheHandDerivedTranscript) {
  const TranscriptCase& c = GetParam();
  const testsupport::TempDir dir;
  std::string workingDir = sourceDir() + "/" + c.workingDir;
  if (!c.meshText.empty()) {
    dir.write(c.fileName, c.meshText);
    workingDir = dir.path();
  }

  const auto run = runProgram(testsupport::meshprobeBinary(), c.args, workingDir);

  EXPECT_EQ(run.out, readFile(sourceDir() + "/tests/transcripts/" + c.expected));
  EXPECT_EQ(run.status, c.status) << run.err;
  if (std::string(c.failure.table).empty()) {
    EXPECT_EQ(run.err, "");
    return;
  }
  // One line on standard error that names the table, the element's position and the node id.
  EXPECT_EQ(run.err.rfind("meshprobe: ", 0), 0u) << run.err;
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_NE(run.err.find(c.failure.table), std::string::npos) << run.err;
  const std::multiset<long long> numbers = testsupport::numbersIn(run.err);
  EXPECT_EQ(numbers.count(c.failure.position), 1u) << run.err;
  EXPECT_EQ(numbers.count(c.failure.id), 1u) << run.err;
}

// The sample mesh (myfile.aneu and its NEU twin meshes/myfile.neu hold the same 12 nodes, 12
// elements and 20 boundary elements):
//   elements 0 to 5 have material 1, elements 6 to 11 material 2: "0 1 2 3 4 5 ";
//   2, 4 and 7 all occur in element 0 (2 4 7 5) and element 1 (2 4 6 7) only: "0 1 ";
//   node 8 occurs in element 3 (2 1 7 8) and element 5 (2 3 8 7): neighbours "1 2 3 7 ";
//   12 nodes, so element 0 = 2 4 7 5 gets (2,4) 13, (2,7) 14, (2,5) 15, (4,7) 16, (4,5) 17,
//   (7,5) 18.
// Without an argument the program reads "../myfile.aneu", which from meshes/ is the sample at the
// top of the source tree, whatever build directory the program sits in.
const TranscriptCase kSampleCases[] = {
    {"SampleWithoutArgument", "meshes", "", "", {}, "sample-default.expected", 0, kNone},
    {"SampleAneu", ".", "", "", {"myfile.aneu"}, "sample-aneu.expected", 0, kNone},
    {"SampleNeu", ".", "", "", {"meshes/myfile.neu"}, "sample-neu.expected", 0, kNone},
};

INSTANTIATE_TEST_SUITE_P(Sample, TranscriptTest, testing::ValuesIn(kSampleCases),
                         [](const testing::TestParamInfo<TranscriptCase>& info) {
                           return std::string(info.param.name);
                         });

const TranscriptCase kSmallMeshCases[] = {
    // 4 nodes, so the neighbour table has 6 entries and no entry 8: the line stays empty.
    // Material 1: element 0. No 7 anywhere. Midpoints 5 to 10; the boundary triangle's edges are
    // all element edges.
    {"FewerThanSevenNodes",
     "",
     "tetrahedron.aneu",
     "4 3\n"
     "0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
     "1 4\n"
     "1 1 2 3 4\n"
     "1 3\n"
     "5 1 2 3\n",
     {"tetrahedron.aneu"},
     "single-tetrahedron.expected",
     0,
     kNone},
    // Element 0 = 1 2 1 3 (material 7) lists an edge twice and one id twice; 4 nodes, so
    //   (1,2) 5, (1,1) 6, (1,3) 7, (2,1) = 5, (2,3) 8, (1,3) = 7: ids 1 2 1 3 5 6 7 5 8 7.
    // Material 1: element 1 only.
    {"ElementZeroRepeatsANode",
     "",
     "repeated.aneu",
     "4 3\n"
     "0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
     "2 4\n"
     "7 1 2 1 3\n"
     "1 1 2 3 4\n"
     "0 3\n",
     {"repeated.aneu"},
     "repeated-node.expected",
     0,
     kNone},
    // NEU header 9: 8 nodes, so entry 8 exists, but node 8 is only in boundary records: an empty
    // line. Material 1 at positions 0 and 2: "0 2 ". No element holds 2, 4 and 7 together.
    // Midpoints of element 0 = 1 2 3 4: 9 to 14.
    {"NodeEightOnlyOnTheBorder",
     "",
     "border.neu",
     "9\n"
     "0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 0\n1 0 1\n0 1 1\n1 1 1\n"
     "3\n"
     "1 1 2 3 4\n"
     "2 2 3 4 5\n"
     "1 4 5 6 7\n"
     "2\n"
     "3 6 7 8 5\n"
     "3 1 2 3 8\n",
     {"border.neu"},
     "node-eight-on-border.expected",
     0,
     kNone},
    // No element at all (NEU header 4: three nodes; one boundary record): both queries find
    // nothing, and there is no element 0 to print.
    {"NoElement",
     "",
     "empty.neu",
     "4\n"
     "0 0 0\n1 0 0\n0 1 0\n"
     "0\n"
     "1\n"
     "5 1 2 3 3\n",
     {"empty.neu"},
     "no-element.expected",
     0,
     kNone},
    // Element 1 names node 99 of a 4-node mesh (node-table size 5): the neighbour table cannot
    // hold it, so the run stops after the neighbours message.
    {"ElementNamesAnUndefinedNode",
     "",
     "undefined.aneu",
     "4 3\n"
     "0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
     "2 4\n"
     "1 1 2 3 4\n"
     "1 2 3 4 99\n"
     "0 3\n",
     {"undefined.aneu"},
     "undefined-node.expected",
     1,
     {"element table", 1, 99}},
    // 7 nodes (node-table size 8) and element 1 = 4 5 6 8: id 8 still has its entry in the
    // neighbour table (one more than the node table), so node 8's neighbours "4 5 6 " are
    // printed, but 8 is no index of the node table and the insertion refuses it. Material 1:
    // element 1 only.
    {"ElementNamesTheNodeTableSize",
     "",
     "table-end.aneu",
     "7 3\n"
     "0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 0\n1 0 1\n0 1 1\n"
     "2 4\n"
     "2 1 2 3 4\n"
     "1 4 5 6 8\n"
     "1 3\n"
     "1 1 2 3\n",
     {"table-end.aneu"},
     "node-at-table-end.expected",
     1,
     {"element table", 1, 8}},
    // Boundary element 1 names node 50: adjacency does not read boundary elements, the insertion
    // does and refuses it.
    {"BoundaryElementNamesAnUndefinedNode",
     "",
     "boundary.aneu",
     "4 3\n"
     "0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
     "1 4\n"
     "1 1 2 3 4\n"
     "2 3\n"
     "1 1 2 3\n"
     "1 2 3 50\n",
     {"boundary.aneu"},
     "undefined-boundary-node.expected",
     1,
     {"boundary table", 1, 50}},
};

INSTANTIATE_TEST_SUITE_P(SmallMeshes, TranscriptTest, testing::ValuesIn(kSmallMeshCases),
                         [](const testing::TestParamInfo<TranscriptCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
