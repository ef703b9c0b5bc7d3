// Malformed files and files that cannot be opened: the compact readers refuse them with the
// store's error, the same type and the same message.
#include <gtest/gtest.h>

#include <string>

#include "StoreComparison.h"
#include "TestSupport.h"
#include "formats/FormatModules.h"
#include "meshprobe/AneuMeshLoader.h"
#include "meshprobe/NeuMeshLoader.h"

namespace {

using testsupport::operator<<;  // cases print by name

using testsupport::TempDir;

// One malformed text and the error it must cause. The format serves twice: as the file's extension
// and as the switch between the two readers.
struct MalformedCase {
  const char* name;
  const char* format;
  std::string text;
  // Compared with the part of the error text before the first ": ", so it must be spelled as
  // errorOf prints the type.
  const char* errorType;  // the type that both must throw
};

// Loads the file with a fresh store loader and returns the failure as "type: message" text. A load
// that throws nothing gives an empty string.
std::string storeError(const std::string& format, const std::string& path) {
  return comparison::errorOf([&] {
    // Named, so that it lasts until the lambda is left, also when LoadMesh throws.
    const testsupport::CoutCapture quiet;
    // Any format other than "aneu" takes the neu branch, so a misspelt one would go to the wrong
    // reader unnoticed.
    if (format == "aneu") {
      AneuMeshLoader().LoadMesh(path);
    } else {
      NeuMeshLoader().LoadMesh(path);
    }
  });
}

// Branches on the format just as storeError does, so the two strings for one path can be compared
// directly. The mesh read is dropped; only the error counts.
std::string compactError(const std::string& format, const std::string& path) {
  return comparison::errorOf([&] {
    if (format == "aneu") {
      meshprobe::readAneu(path);
    } else {
      meshprobe::readNeu(path);
    }
  });
}

class Malformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, IsRefusedWithTheErrorOfTheStore) {
  const MalformedCase& bad = GetParam();
  // Must outlive both reads below, since each opens the file anew.
  const TempDir dir;
  const std::string path = dir.write(std::string("bad.") + bad.format, bad.text);
  const std::string expected = storeError(bad.format, path);
  // With start position 0, rfind can match only at the front: it gives 0 for "MeshFormatError:
  // ..." and npos otherwise. An empty string fails here too, which matters because two readers
  // that both accepted the file would pass the comparison below.
  ASSERT_EQ(expected.rfind(std::string(bad.errorType) + ": ", 0), 0u) << expected;
  EXPECT_EQ(compactError(bad.format, path), expected);
}

// Huge counts in tiny files fail at the end of the text, not by reserving gigabytes first.
INSTANTIATE_TEST_SUITE_P(
    Content, Malformed,
    testing::Values(
        MalformedCase{"AneuEmptyFile", "aneu", "", "MeshFormatError"},
        MalformedCase{"NeuEmptyFile", "neu", " \r\n\t ", "MeshFormatError"},
        MalformedCase{"AneuWordAsCoordinate", "aneu", "2 3\n0 0 0\n1 abc 1\n", "MeshFormatError"},
        MalformedCase{"NeuInfAsCoordinate", "neu", "3\n0 0 0\n1 inf 1\n", "MeshFormatError"},
        MalformedCase{"AneuWordAsNodeId", "aneu", "1 3\n0 0 0\n1 4\n5 1 x 3 4\n0 3\n",
                      "MeshFormatError"},
        MalformedCase{"AneuDoubleAsMaterial", "aneu", "1 3\n0 0 0\n1 4\n1.5 1 1 1 1\n0 3\n",
                      "MeshFormatError"},
        MalformedCase{"NeuSignsAsBorder", "neu", "1\n0\n1\n+-3 1 2 3 4\n", "MeshFormatError"},
        MalformedCase{"AneuTruncatedNode", "aneu", "3 3\n0 0 0\n1 0", "MeshFormatError"},
        MalformedCase{"AneuTruncatedElementHeader", "aneu", "1 3\n0 0 0\n1", "MeshFormatError"},
        MalformedCase{"NeuTruncatedBoundary", "neu", "2\n0 0 0\n0\n2\n1 1 1 1 1\n2 1 1",
                      "MeshFormatError"},
        MalformedCase{"AneuCountOverflow", "aneu", "2147483648 3\n", "MeshFormatError"},
        MalformedCase{"AneuNodeIdOverflow", "aneu", "0 3\n1 4\n5 1 2 3 99999999999\n",
                      "MeshFormatError"},
        MalformedCase{"AneuLongPlainId", "aneu", "0 3\n1 4\n5 1 2 3 000000000012x\n",
                      "MeshFormatError"},
        MalformedCase{"AneuBorderIdOverflow", "aneu", "0 3\n0 4\n1 3\n-2147483649 1 2 3\n",
                      "MeshFormatError"},
        MalformedCase{"AneuHugeNodeCount", "aneu", "2147483647 3\n0 0 0\n", "MeshFormatError"},
        MalformedCase{"AneuHugeElementCount", "aneu", "1 3\n0 0 0\n2147483647 4\n5 1 1 1 1\n",
                      "MeshFormatError"},
        MalformedCase{"AneuHugeNodesPerElement", "aneu", "0 3\n1 2147483647\n5 1 2 3\n",
                      "MeshFormatError"},
        MalformedCase{"AneuHugeBoundaryWidth", "aneu", "0 3\n0 4\n2147483647 2147483647\n7 1\n",
                      "MeshFormatError"},
        MalformedCase{"NeuHugeElementCount", "neu", "1\n2147483647\n5 1 1 1 1\n",
                      "MeshFormatError"},
        MalformedCase{"AneuNegativeElementCount", "aneu", "0 3\n-1 4\n", "length_error"},
        MalformedCase{"AneuNegativeBoundaryCount", "aneu", "0 3\n0 4\n-7 3\n", "length_error"},
        MalformedCase{"NeuNegativeElementCount", "neu", "0\n-2\n", "length_error"},
        MalformedCase{"NeuNegativeBoundaryCount", "neu", "0\n0\n-2147483648\n", "length_error"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

// Tries two paths for each format: a file that does not exist, and the directory itself, which
// exists but is no file. On Linux a directory can be opened for reading and fails only at the
// first read, so a check of the open alone may not catch it.
TEST(Unopenable, PathsAreRefusedAsByTheStore) {
  const TempDir dir;
  for (const std::string format : {"aneu", "neu"}) {
    for (const std::string& path : {dir.path() + "/missing." + format, dir.path()}) {
      const std::string expected = storeError(format, path);
      // Pins the literal text as well, so the readers cannot pass by agreeing on some other error.
      EXPECT_EQ(expected, "FileNotFoundException: Cannot open file or it does not exist!");
      EXPECT_EQ(compactError(format, path), expected) << path;
    }
  }
}

}  // namespace
