// The program under an address-space limit. Small files that announce huge counts must end with
// the reader's own error: a reader that sized its tables by the announced count would end with
// an allocation failure or be killed instead. Meshes whose tables do not fit must end with one
// line that names what the program was doing when memory ran out.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using testsupport::operator<<;  // cases print by name

using testsupport::runProgram;

constexpr unsigned long long kMemoryLimit = 512ULL << 20;

struct HugeCountCase {
  const char* name;
  const char* fileName;
  const char* content;
  // The error after "meshprobe: PATH:".
  const char* error;
};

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

// Meshes made to run out of memory in one phase of the program, each needing several times the
// limit there, whatever the allocator. Each file is padded with trailing blanks to a round size,
// which the message shows.
constexpr unsigned long long kSmallMemoryLimit = 192ULL << 20;

// Trailing blanks change nothing in a mesh file.
std::string padded(std::string text, std::size_t size) {
  if (text.size() < size) text += std::string(size - text.size(), ' ');
  return text;
}

// A node section of `count` nodes at distinct places; `ids` gets " 1 2 ... count".
std::string nodesAndIds(int count, std::string& ids) {
  std::ostringstream nodes;
  nodes << count << " 3\n";
  for (int i = 1; i <= count; ++i) {
    nodes << "0 0 " << i << "\n";
    ids += " " + std::to_string(i);
  }
  return nodes.str();
}

// 8,000,000 elements without node ids, two bytes each in the file, take about 450 MB as records.
std::string elementTableTooLarge() {
  std::string text = "0 3\n8000000 0\n";
  text.reserve(16000000);
  for (int i = 0; i < 8000000; ++i) text += "1\n";
  return padded(text + "0 3\n", 16000000);
}

// One element naming 5,000 nodes: each is the neighbour of every other, 25 million set entries.
std::string neighbourSetsTooLarge() {
  std::string ids;
  const std::string nodes = nodesAndIds(5000, ids);
  return padded(nodes + "1 5000\n1" + ids + "\n0 3\n", 70000);
}

// One boundary element naming 5,000 nodes: 12.5 million edges, each with a midpoint node. The
// neighbour search before the insertion looks at volume elements only, of which there are none.
std::string midpointsTooMany() {
  std::string ids;
  const std::string nodes = nodesAndIds(5000, ids);
  return padded(nodes + "0 4\n1 5000\n7" + ids + "\n", 70000);
}

struct OutOfMemoryCase {
  const char* name;
  std::function<std::string()> makeMesh;
  const char* activity;
  const char* size;
};

class OutOfMemory : public ::testing::TestWithParam<OutOfMemoryCase> {};

TEST_P(OutOfMemory, EndsWithOneLineNamingThePhase) {
  if (!testsupport::memoryLimitApplies())
    GTEST_SKIP() << "no address-space limit in a build with AddressSanitizer";
  const OutOfMemoryCase& param = GetParam();
  const testsupport::TempDir dir;
  dir.write("mesh.aneu", param.makeMesh());

  const auto run =
      runProgram(testsupport::meshprobeBinary(), {"mesh.aneu"}, dir.path(), kSmallMemoryLimit);

  EXPECT_EQ(run.err, std::string("meshprobe: out of memory while ") + param.activity +
                         " mesh.aneu (file of " + param.size + ")\n");
  EXPECT_EQ(run.status, 1) << "-1 means the program was killed";
}

INSTANTIATE_TEST_SUITE_P(
    Phases, OutOfMemory,
    ::testing::Values(OutOfMemoryCase{"Loading", elementTableTooLarge, "loading", "16.0 MB"},
                      OutOfMemoryCase{"NeighbourSearch", neighbourSetsTooLarge,
                                      "searching the neighbours in", "70.0 KB"},
                      OutOfMemoryCase{"Insertion", midpointsTooMany,
                                      "inserting the edge midpoints into", "70.0 KB"}),
    [](const auto& info) { return std::string(info.param.name); });

// meshtool too: refining the boundary element of 5,000 nodes runs out of memory, and no output
// file is left behind.
TEST(OutOfMemoryInMeshtool, EndsWithOneLineAndLeavesNoOutput) {
  if (!testsupport::memoryLimitApplies())
    GTEST_SKIP() << "no address-space limit in a build with AddressSanitizer";
  const testsupport::TempDir dir;
  dir.write("mesh.aneu", midpointsTooMany());

  const auto run = runProgram(MESHTOOL_BINARY, {"-q", "refine", "mesh.aneu", "-o", "fine.aneu"},
                              dir.path(), kSmallMemoryLimit);

  EXPECT_EQ(run.err, "meshtool: out of memory while refining mesh.aneu (file of 70.0 KB)\n");
  EXPECT_EQ(run.status, 1) << "-1 means the program was killed";
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/fine.aneu"));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++entries;
  EXPECT_EQ(entries, 1u) << "a temporary file was left beside the mesh";
}

// The copy of the element table at the end doubles what the elements take, so it is the last
// phase to run out as the limit rises: a million elements of four shared nodes, run under the
// highest limit (to 8 MB) that the program does not get through, must end in the copy. On one
// thread: the stacks of further threads take address space too, and how many start under a
// limit is not fixed, so the limit found would not be the same from run to run.
TEST(OutOfMemoryAtTheLimit, EndsInTheCopyOfTheElements) {
  if (!testsupport::memoryLimitApplies())
    GTEST_SKIP() << "no address-space limit in a build with AddressSanitizer";
  const testsupport::TempDir dir;
  std::string text = "4 3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1000000 4\n";
  for (int i = 0; i < 1000000; ++i) text += "2 1 2 3 4\n";
  dir.write("mesh.aneu", padded(text + "0 3\n", 10000000));
  const auto runUnder = [&](unsigned long long megabytes) {
    return runProgram("/usr/bin/env",
                      {"MESHPROBE_THREADS=1", testsupport::meshprobeBinary(), "mesh.aneu"},
                      dir.path(), megabytes << 20);
  };

  unsigned long long fails = 64;
  unsigned long long succeeds = 2048;
  ASSERT_EQ(runUnder(succeeds).status, 0);
  while (succeeds - fails > 8) {
    const unsigned long long middle = (fails + succeeds) / 2;
    (runUnder(middle).status == 0 ? succeeds : fails) = middle;
  }
  const auto run = runUnder(fails);
  EXPECT_EQ(run.err,
            "meshprobe: out of memory while copying the elements of mesh.aneu (file of 10.0 MB)\n")
      << "under " << fails << " MB";
  EXPECT_EQ(run.status, 1);
}

}  // namespace

// Many threads under an address-space limit: whatever the limit, a run either gets through or
// ends with the one out-of-memory line. The threads' own start (their stacks, their allocator
// heaps) must never be what fails, since oneTBB then ends the process from a thread of its own.
TEST(OutOfMemoryOnManyThreads, EndsWithOneLineUnderEveryLimit) {
  if (!testsupport::memoryLimitApplies())
    GTEST_SKIP() << "no address-space limit in a build with AddressSanitizer";
  const testsupport::TempDir dir;
  ASSERT_EQ(runProgram(testsupport::meshgenBinary(), {"-o", "box.aneu", "40"}, dir.path()).status,
            0);
  const std::vector<std::vector<std::string>> commands = {{"check", "box.aneu"},
                                                          {"quality", "box.aneu"},
                                                          {"refine", "box.aneu", "-o", "fine.aneu"},
                                                          {"convert", "box.aneu", "-o", "box.vtu"}};
  for (unsigned long long megabytes = 96; megabytes <= 480; megabytes += 32) {
    for (const auto& command : commands) {
      std::vector<std::string> arguments = {"-q", "--threads", "8"};
      arguments.insert(arguments.end(), command.begin(), command.end());
      const auto run = runProgram(MESHTOOL_BINARY, arguments, dir.path(), megabytes << 20);
      if (run.status == 0) continue;
      EXPECT_EQ(run.status, 1) << command[0] << " under " << megabytes << " MB: " << run.err;
      EXPECT_NE(run.err.find("meshtool: out of memory while "), std::string::npos)
          << command[0] << " under " << megabytes << " MB: " << run.err;
    }
  }
}
