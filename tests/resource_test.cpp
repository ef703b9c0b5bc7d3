// Small files that announce huge counts, run through the program under an address-space limit:
// each must end with the reader's own error and status 1. A reader that sized its tables by the
// announced count would end with an allocation failure or be killed instead.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "TestSupport.h"

namespace {

using testsupport::runProgram;

constexpr unsigned long long kMemoryLimit = 512ULL << 20;

struct HugeCountCase {
  const char* name;
  const char* fileName;
  const char* content;
  // The error after "meshprobe: PATH:".
  const char* error;
};

void PrintTo(const HugeCountCase& row, std::ostream* out) {
  *out << row.name;
}

class HugeCountTest : public ::testing::TestWithParam<HugeCountCase> {};

TEST_P(HugeCountTest, EndsWithTheReadersErrorWithinTheMemoryLimit) {
  const HugeCountCase& param = GetParam();
  const testsupport::TempDir dir;
  const std::string path = dir.write(param.fileName, param.content);

  const auto run = runProgram(testsupport::meshprobeBinary(), {path}, dir.path(), kMemoryLimit);

  EXPECT_EQ(run.err, "meshprobe: " + path + ":" + param.error + "\n");
  EXPECT_EQ(run.err.find("bad_alloc"), std::string::npos);
  EXPECT_EQ(run.status, 1) << "-1 means the program was killed";
  EXPECT_EQ(run.out.find("Net was loaded successfully!"), std::string::npos);
}

// 2147483647 is the largest count a header can hold; every file ends right after the first
// record, so the reader runs out of data long before it could fill what was announced.
const HugeCountCase kHugeCounts[] = {
    {"AneuNodes", "nodes.aneu", "2147483647 3\n0 0 0\n",
     "3:1: expected x coordinate of node 2, found end of file"},
    {"AneuElements", "elements.aneu", "1 3\n0 0 0\n2147483647 4\n5 1 1 1 1\n",
     "5:1: expected material id of element 1, found end of file"},
    {"AneuNodeIdsPerElement", "ids.aneu", "1 3\n0 0 0\n1 2147483647\n5 1 1 1\n",
     "5:1: expected node id 4 of element 0, found end of file"},
    {"AneuBoundaryElements", "boundary.aneu", "1 3\n0 0 0\n0 4\n2147483647 3\n7 1 1 1\n",
     "6:1: expected border id of boundary element 1, found end of file"},
    {"AneuNodeIdsPerBoundaryElement", "boundary-ids.aneu", "1 3\n0 0 0\n0 4\n1 2147483647\n7 1 1\n",
     "6:1: expected node id 3 of boundary element 0, found end of file"},
    {"AneuCountBeyondInt", "beyond.aneu", "1 3\n0 0 0\n2147483648 4\n",
     "3:1: expected element count, found \"2147483648\""},
    {"NeuNodes", "nodes.neu", "2147483647\n0 0 0\n",
     "3:1: expected x coordinate of node 2, found end of file"},
    {"NeuElements", "elements.neu", "2\n0 0 0\n2147483647\n5 1 1 1 1\n",
     "5:1: expected material id of element 1, found end of file"},
    {"NeuBoundaryElements", "boundary.neu", "2\n0 0 0\n0\n2147483647\n7 1 1 1 1\n",
     "6:1: expected border id of boundary element 1, found end of file"},
};

INSTANTIATE_TEST_SUITE_P(AnnouncedCounts, HugeCountTest, ::testing::ValuesIn(kHugeCounts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
