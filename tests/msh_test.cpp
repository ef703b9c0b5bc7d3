// gmsh MSH 4.1 and 2.2: what the writer writes the reader reads back unchanged, in every
// version and encoding; files as gmsh writes them (sparse tags, repeated records, entities
// without physical groups, other cell kinds) read as the format says; malformed ones are refused
// with their position.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "FifoWriter.h"
#include "MeshFixtures.h"
#include "TestSupport.h"
#include "formats/FormatModules.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/MeshIO.h"

namespace {

using testsupport::operator<<;  // cases print by name

using meshprobe::Mesh;
using meshprobe::WriteOptions;
using testsupport::Bytes;

struct Variant {
  const char* name;
  const char* version;
  bool binary;
  bool quadratic;
};

// CTest shows the case by its name, not by its bytes.
class MshRoundTrip : public testing::TestWithParam<Variant> {};

TEST_P(MshRoundTrip, KeepsEveryTable) {
  const Variant& variant = GetParam();
  Mesh mesh = testsupport::twoTetrahedra(variant.quadratic);
  mesh.physicalNames = {{3, 1, "steel"}, {2, 7, "outer wall"}};
  WriteOptions options;
  options.mshVersion = variant.version;
  options.binary = variant.binary;
  std::ostringstream out;
  meshprobe::writeMsh(mesh, out, options);

  const testsupport::TempDir dir;
  const Mesh read = meshprobe::readMsh(dir.write("mesh.msh", out.str()));
  testsupport::expectSameTables(mesh, read);
  ASSERT_EQ(read.physicalNames.size(), 2u);
  EXPECT_EQ(read.physicalNames[1].name, "outer wall");
  EXPECT_EQ(read.physicalNames[1].dimension, 2);
  EXPECT_EQ(read.physicalNames[1].tag, 7);
  EXPECT_TRUE(read.skippedCells.empty());
}

// Id 0 is no physical group: its cells go to entity 0 without one, as gmsh writes cells of no
// group, and come back as 0 (a TetGen mesh without regions, a meshio mesh without tags).
TEST_P(MshRoundTrip, KeepsIdZeroAsCellsOfNoGroup) {
  const Variant& variant = GetParam();
  Mesh mesh = testsupport::twoTetrahedra(variant.quadratic);
  mesh.materials = {0, 2};
  mesh.borders = {3, 0, 3, 0, 7, 0};
  const std::int32_t line[] = {1, 2};
  mesh.lines.append(line, 2);
  mesh.lineGroups = {0};
  const std::int32_t vertex[] = {5};
  mesh.vertices.append(vertex, 1);
  mesh.vertexGroups = {0};
  WriteOptions options;
  options.mshVersion = variant.version;
  options.binary = variant.binary;
  std::ostringstream out;
  meshprobe::writeMsh(mesh, out, options);
  const testsupport::TempDir dir;
  const Mesh read = meshprobe::readMsh(dir.write("mesh.msh", out.str()));
  testsupport::expectSameTables(mesh, read);
  EXPECT_EQ(read.lines.ids(), mesh.lines.ids());
  EXPECT_EQ(read.lineGroups, mesh.lineGroups);
  EXPECT_EQ(read.vertices.ids(), mesh.vertices.ids());
  EXPECT_EQ(read.vertexGroups, mesh.vertexGroups);
}

// A stream is read as its bytes arrive, wherever its delivery stops for a moment: the bytes of a
// well-formed file up to any byte are read as far as they go, without an error.
TEST_P(MshRoundTrip, IsTakenAsAStreamStoppedAtAnyByte) {
  const Variant& variant = GetParam();
  Mesh mesh = testsupport::twoTetrahedra(variant.quadratic);
  mesh.physicalNames = {{3, 1, "steel"}, {2, 7, "outer wall"}};
  WriteOptions options;
  options.mshVersion = variant.version;
  options.binary = variant.binary;
  std::ostringstream out;
  meshprobe::writeMsh(mesh, out, options);
  const std::string file = out.str();
  for (std::size_t size = 0; size <= file.size(); ++size) {
    const std::string arrived = file.substr(0, size);
    EXPECT_NO_THROW(meshprobe::readArrivedMsh("mesh.msh", arrived)) << "after " << size << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, MshRoundTrip,
                         testing::Values(Variant{"v41_ascii", "4.1", false, false},
                                         Variant{"v41_binary", "4.1", true, false},
                                         Variant{"v22_ascii", "2.2", false, false},
                                         Variant{"v22_binary", "2.2", true, false},
                                         Variant{"v41_ascii_quadratic", "4.1", false, true},
                                         Variant{"v41_binary_quadratic", "4.1", true, true},
                                         Variant{"v22_ascii_quadratic", "2.2", false, true},
                                         Variant{"v22_binary_quadratic", "2.2", true, true}),
                         [](const testing::TestParamInfo<Variant>& info) {
                           return info.param.name;
                         });

Mesh readText(const std::string& text) {
  const testsupport::TempDir dir;
  return meshprobe::readMsh(dir.write("mesh.msh", text));
}

// gmsh's 10-node order puts the midpoints on (0,1), (1,2), (0,2), (0,3), (2,3), (1,3); the store
// wants (0,1), (0,2), (0,3), (1,2), (1,3), (2,3).
TEST(MshReader, PutsQuadraticNodesInTheStoreOrder) {
  const Mesh mesh = readText(
      "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n10\n"
      "1 0 0 0\n2 0 0 0\n3 0 0 0\n4 0 0 0\n5 0 0 0\n6 0 0 0\n7 0 0 0\n8 0 0 0\n9 0 0 0\n10 0 0 0\n"
      "$EndNodes\n$Elements\n2\n1 11 2 4 4 1 2 3 4 5 6 7 8 9 10\n2 9 2 5 5 1 2 3 5 6 7\n"
      "$EndElements\n");
  EXPECT_EQ(mesh.elements.ids(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 7, 8, 6, 10, 9}));
  EXPECT_EQ(mesh.boundary.ids(), (std::vector<std::int32_t>{1, 2, 3, 5, 7, 6}));
}

// Node tags sparse and out of order become ids 1..N in file order; records come in the order of
// their element tags; a record repeated for a second physical group (same tag) counts once;
// points and lines are kept with their groups; an entity without a physical group gives its tag.
TEST(MshReader, ReadsAFileAsGmshWritesIt41) {
  const Mesh mesh = readText(
      "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n"
      "$PhysicalNames\n1\n3 5 \"inner core\"\n$EndPhysicalNames\n"
      "$Comments\nanything $Nodes here\n$EndComments\n"
      "$Entities\n1 0 1 2\n"
      "1 0 0 0 0\n"
      "4 0 0 0 1 1 1 0 0\n"
      "1 0 0 0 1 1 1 2 5 6 0\n"
      "2 0 0 0 1 1 1 0 0\n"
      "$EndEntities\n"
      "$Nodes\n2 5 20 90\n"
      "3 1 0 3\n90\n20\n40\n0 0 0\n1 0 0\n0 1 0\n"
      "0 1 0 2\n70\n50\n0 0 1\n1 1 1\n"
      "$EndNodes\n"
      "$Elements\n4 5 1 9\n"
      "0 1 15 1\n1 90\n"
      "2 4 2 1\n9 20 40 70\n"
      "3 2 4 1\n5 70 40 20 50\n"
      "3 1 4 2\n7 90 20 40 70\n8 90 40 20 50\n"
      "$EndElements\n");
  EXPECT_EQ(mesh.nodeCount(), 6u);
  EXPECT_EQ(mesh.coordinates[3 * 5 + 2], 1.0);  // tag 50, the fifth node listed
  EXPECT_EQ(mesh.elements.ids(), (std::vector<std::int32_t>{4, 3, 2, 5, 1, 2, 3, 4, 1, 3, 2, 5}));
  EXPECT_EQ(mesh.materials, (std::vector<std::int32_t>{2, 5, 5}));
  EXPECT_EQ(mesh.boundary.ids(), (std::vector<std::int32_t>{2, 3, 4}));
  EXPECT_EQ(mesh.borders, (std::vector<std::int32_t>{4}));
  EXPECT_EQ(mesh.vertices.ids(), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(mesh.vertexGroups, (std::vector<std::int32_t>{1}));
  EXPECT_TRUE(mesh.skippedCells.empty());
  ASSERT_EQ(mesh.physicalNames.size(), 1u);
  EXPECT_EQ(mesh.physicalNames[0].name, "inner core");
}

// 4.1 blocks of tetrahedra in two entities (materials 1 and 2), each record "TAG TAG 9 9 9" so
// that its first id tells its tag; the tables must come back in tag order whatever the blocks
// hold: tags that go straight to their places (one range, interleaved between the blocks or not
// ascending within one), and tags that do not (a tag outside the range that the blocks' first and
// last tags span; a gap). A repeated tag is refused (MshMalformed).
struct TagLayout {
  const char* name;
  std::vector<long long> first;   // the tags of entity 1's block
  std::vector<long long> second;  // and of entity 2's
  std::vector<long long> order;   // the tags kept, as the table holds them
  std::vector<std::int32_t> materials;
};

class MshElementTags : public testing::TestWithParam<TagLayout> {};

TEST_P(MshElementTags, ComeBackInTagOrder) {
  const TagLayout& layout = GetParam();
  std::string text =
      "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n1 9 1 9\n3 1 0 9\n"
      "1\n2\n3\n4\n5\n6\n7\n8\n9\n";
  for (int node = 1; node <= 9; ++node) text += std::to_string(node) + " 0 0\n";
  const std::size_t count = layout.first.size() + layout.second.size();
  text += "$EndNodes\n$Elements\n2 " + std::to_string(count) + " 1 9\n";
  for (const auto& [entity, tags] : {std::pair{1, layout.first}, std::pair{2, layout.second}}) {
    text += "3 " + std::to_string(entity) + " 4 " + std::to_string(tags.size()) + "\n";
    for (const long long tag : tags)
      text += std::to_string(tag) + " " + std::to_string(tag) + " 9 9 9\n";
  }
  text += "$EndElements\n";
  const Mesh mesh = readText(text);
  std::vector<std::int32_t> ids;
  for (const long long tag : layout.order)
    ids.insert(ids.end(), {static_cast<std::int32_t>(tag), 9, 9, 9});
  EXPECT_EQ(mesh.elements.ids(), ids);
  EXPECT_EQ(mesh.materials, layout.materials);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MshElementTags,
    testing::Values(
        TagLayout{"BlockBehindBlock", {1, 2}, {3, 4}, {1, 2, 3, 4}, {1, 1, 2, 2}},
        TagLayout{"Interleaved", {1, 3, 6}, {2, 4, 5}, {1, 2, 3, 4, 5, 6}, {1, 2, 1, 2, 2, 1}},
        TagLayout{"SecondBlockFirst", {4, 5}, {2, 3}, {2, 3, 4, 5}, {2, 2, 1, 1}},
        TagLayout{"NotAscendingInABlock", {1, 3, 2}, {4}, {1, 2, 3, 4}, {1, 1, 1, 2}},
        TagLayout{"OutsideTheEndsRange", {1, 7, 3}, {4}, {1, 3, 4, 7}, {1, 1, 2, 1}},
        TagLayout{"WithAGap", {1, 2}, {5, 6}, {1, 2, 5, 6}, {1, 1, 2, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MshReader, ReadsAFileAsGmshWritesIt22) {
  const Mesh mesh = readText(
      "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n"
      "$Nodes\n5\n"
      "10 0 0 0\n30 1 0 0\n20 0 1 0\n40 0 0 1\n50 1 1 1\n$EndNodes\n"
      "$Elements\n6\n"
      "1 15 2 0 1 10\n"
      "3 4 2 8 2 10 30 20 40\n"
      "3 4 2 9 2 10 30 20 40\n"
      "2 4 2 0 6 50 30 20 40\n"
      "4 1 2 1 1 10 30\n"
      "5 2 0 10 30 20\n"
      "$EndElements\n");
  EXPECT_EQ(mesh.elements.ids(), (std::vector<std::int32_t>{5, 2, 3, 4, 1, 2, 3, 4}));
  EXPECT_EQ(mesh.materials, (std::vector<std::int32_t>{6, 8}));
  EXPECT_EQ(mesh.boundary.ids(), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(mesh.borders, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(mesh.vertices.ids(), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(mesh.vertexGroups, (std::vector<std::int32_t>{1}));
  EXPECT_EQ(mesh.lines.ids(), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(mesh.lineGroups, (std::vector<std::int32_t>{1}));
  EXPECT_TRUE(mesh.skippedCells.empty());
  EXPECT_EQ(mesh.summits, (std::vector<std::uint8_t>{0, 1, 1, 1, 0, 0}));
}

// The same tetrahedron in binary files of both byte orders, with sizes of 8 or 4 bytes.
std::string binary41(bool bigEndian, int sizeBytes = 8) {
  Bytes bytes(bigEndian);
  const auto size = [&](std::uint64_t v) -> Bytes& {
    return sizeBytes == 8 ? bytes.u64(v) : bytes.u32(static_cast<std::uint32_t>(v));
  };
  bytes.text("$MeshFormat\n4.1 1 " + std::to_string(sizeBytes) + "\n").i32(1);
  bytes.text("\n$EndMeshFormat\n$Entities\n");
  size(0), size(0), size(0), size(1);
  bytes.i32(3).f64(0).f64(0).f64(0).f64(1).f64(1).f64(1);
  size(1), bytes.i32(12), size(0);
  bytes.text("\n$EndEntities\n$Nodes\n");
  size(1), size(4), size(1), size(4);
  bytes.i32(3).i32(3).i32(0);
  for (const std::uint64_t v : {4, 1, 2, 3, 4}) size(v);
  for (const double c : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.1}) bytes.f64(c);
  bytes.text("\n$EndNodes\n$Elements\n");
  size(1), size(1), size(1), size(1);
  bytes.i32(3).i32(3).i32(4);
  for (const std::uint64_t v : {1, 1, 4, 3, 2, 1}) size(v);
  bytes.text("\n$EndElements\n");
  return bytes.str();
}

std::string binary22(bool bigEndian) {
  Bytes bytes(bigEndian);
  bytes.text("$MeshFormat\n2.2 1 8\n").i32(1).text("\n$EndMeshFormat\n$Nodes\n4\n");
  for (int k = 1; k <= 4; ++k) bytes.i32(k).f64(0).f64(0).f64(k == 4 ? 0.1 : 0);
  bytes.text("\n$EndNodes\n$Elements\n1\n").i32(4).i32(1).i32(2);
  bytes.i32(1).i32(12).i32(3).i32(4).i32(3).i32(2).i32(1);
  bytes.text("\n$EndElements\n");
  return bytes.str();
}

TEST(MshReader, ReadsBinaryFilesOfBothByteOrders) {
  for (const bool bigEndian : {false, true}) {
    for (const std::string& file :
         {binary41(bigEndian, 8), binary41(bigEndian, 4), binary22(bigEndian)}) {
      const Mesh mesh = readText(file);
      EXPECT_EQ(mesh.elements.ids(), (std::vector<std::int32_t>{4, 3, 2, 1}));
      EXPECT_EQ(mesh.materials, (std::vector<std::int32_t>{12}));
      EXPECT_EQ(mesh.coordinates.back(), 0.1);
    }
  }
}

// $Elements is laid out while the nodes are decoded only where it follows $Nodes at once; a
// section between them leaves it to be read where it stands, to the same tables.
TEST(MshReader, ReadsBinaryElementsBehindAnotherSection) {
  const std::string whole = binary41(false);
  std::string between = whole;
  between.insert(between.find("$EndNodes\n") + 10, "$Comments\n$Elements\n$EndComments\n");
  const Mesh expected = readText(whole);
  const Mesh mesh = readText(between);
  testsupport::expectSameTables(expected, mesh);
  EXPECT_EQ(mesh.materials, expected.materials);
}

// Tags far beyond twice the number of nodes are translated through the sorted index instead of
// a table as long as the largest tag.
TEST(MshReader, TranslatesSparseNodeTags) {
  const Mesh mesh = readText(
      "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n4\n"
      "100000 0 0 0\n7 1 0 0\n5000000 0 1 0\n3 0 0 1\n$EndNodes\n"
      "$Elements\n1\n1 4 2 1 1 3 7 100000 5000000\n$EndElements\n");
  EXPECT_EQ(mesh.elements.ids(), (std::vector<std::int32_t>{4, 2, 1, 3}));
}

// 4.1 binary node blocks of two entities, whose tags may run through ranges (gmsh's, ours) that
// abut, leave gaps or come in any order, or not: the binary file gives the tables of the same
// file in ASCII, whose tags are always listed. Each node's x is its tag, and one tetrahedron per
// block names its nodes in reverse.
struct NodeTagLayout {
  const char* name;
  std::vector<std::uint64_t> first;  // the tags of entity 1's block
  std::vector<std::uint64_t> second;
};

class MshNodeTags : public testing::TestWithParam<NodeTagLayout> {};

std::string nodeBlocks41(const NodeTagLayout& layout, bool binary) {
  const std::vector<std::uint64_t>* const blocks[] = {&layout.first, &layout.second};
  const std::size_t count = layout.first.size() + layout.second.size();
  Bytes bytes;
  const auto size = [&](std::uint64_t value) {
    binary ? bytes.u64(value) : bytes.text(std::to_string(value) + "\n");
  };
  const auto ints = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
    binary
        ? bytes.i32(a).i32(b).i32(c)
        : bytes.text(std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " ");
  };
  bytes.text(std::string("$MeshFormat\n4.1 ") + (binary ? "1" : "0") + " 8\n");
  if (binary) bytes.i32(1).text("\n");
  bytes.text("$EndMeshFormat\n$Nodes\n");
  size(2), size(count), size(1), size(1);
  for (int entity = 1; entity <= 2; ++entity) {
    const std::vector<std::uint64_t>& tags = *blocks[entity - 1];
    ints(3, entity, 0), size(tags.size());
    for (const std::uint64_t tag : tags) size(tag);
    for (const std::uint64_t tag : tags) {
      for (const double value : {static_cast<double>(tag), 0.0, 1.0}) {
        binary ? bytes.f64(value) : bytes.text(std::to_string(value) + "\n");
      }
    }
  }
  bytes.text(binary ? "\n$EndNodes\n$Elements\n" : "$EndNodes\n$Elements\n");
  size(2), size(2), size(1), size(2);
  for (int entity = 1; entity <= 2; ++entity) {
    const std::vector<std::uint64_t>& tags = *blocks[entity - 1];
    ints(3, entity, 4), size(1), size(static_cast<std::uint64_t>(entity));
    for (std::size_t k = 0; k < 4; ++k) size(tags[(tags.size() - 1 - k) % tags.size()]);
  }
  bytes.text(binary ? "\n$EndElements\n" : "$EndElements\n");
  return bytes.str();
}

TEST_P(MshNodeTags, AreTranslatedAsTheirListingIs) {
  const Mesh binary = readText(nodeBlocks41(GetParam(), true));
  const Mesh text = readText(nodeBlocks41(GetParam(), false));
  testsupport::expectSameTables(text, binary);
  EXPECT_EQ(binary.materials, text.materials);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MshNodeTags,
    testing::Values(NodeTagLayout{"OneRange", {1, 2, 3, 4}, {5, 6, 7, 8}},
                    NodeTagLayout{"RangesWithAGap", {10, 11, 12, 13}, {20, 21, 22, 23}},
                    NodeTagLayout{"SecondRangeFirst", {5, 6, 7, 8}, {1, 2, 3, 4}},
                    NodeTagLayout{"OneBlockOutOfOrder", {7, 8, 9, 10}, {3, 2, 1, 4}},
                    NodeTagLayout{"EndsSpanningAShuffle", {1, 3, 2, 4}, {5, 6, 7, 8}},
                    NodeTagLayout{"OutsideTheEndsRange", {1, 9, 2, 4}, {5, 6, 7, 8}},
                    NodeTagLayout{"Sparse", {100000, 7, 5000000, 3}, {8, 9, 10, 11}}),
    [](const testing::TestParamInfo<NodeTagLayout>& info) { return info.param.name; });

// gmsh 2.2 repeats an element once per physical group with the same tag; copies that come in
// ascending order, with nothing out of order behind them, are dropped all the same.
TEST(MshReader, KeepsTheFirstCopyOfElementsRepeatedInTagOrder) {
  const Mesh mesh = readText(
      "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n4\n"
      "1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n$EndNodes\n$Elements\n4\n"
      "1 4 2 5 1 1 2 3 4\n1 4 2 6 1 1 2 3 4\n2 4 2 5 1 4 3 2 1\n2 4 2 6 1 4 3 2 1\n"
      "$EndElements\n");
  EXPECT_EQ(mesh.elements.ids(), (std::vector<std::int32_t>{1, 2, 3, 4, 4, 3, 2, 1}));
  EXPECT_EQ(mesh.materials, (std::vector<std::int32_t>{5, 5}));
}

// The volume entity of every node block is one that $Entities declares: the first material's,
// or a volume of its own for a mesh without elements (no test mesh may hide it by using 1).
TEST(MshWriter, PutsTheNodesInADeclaredVolume) {
  Mesh withMaterials = testsupport::twoTetrahedra(false);
  withMaterials.materials = {3, 5};
  Mesh boundaryOnly = testsupport::twoTetrahedra(false);
  boundaryOnly.elements = meshprobe::IdTable(4);
  boundaryOnly.materials.clear();
  for (const Mesh* mesh : {&withMaterials, &boundaryOnly}) {
    std::ostringstream out;
    meshprobe::writeMsh(*mesh, out, {});
    std::istringstream text(out.str().substr(out.str().find("$Entities\n") + 10));
    long long points = 0, curves = 0, surfaces = 0, volumes = 0;
    text >> points >> curves >> surfaces >> volumes;
    ASSERT_EQ(points + curves, 0);
    std::string line;
    std::getline(text, line);
    for (long long k = 0; k < surfaces; ++k) std::getline(text, line);
    std::set<int> declared;
    for (long long k = 0; k < volumes; ++k) {
      std::getline(text, line);
      declared.insert(std::stoi(line));
    }
    std::istringstream nodes(out.str().substr(out.str().find("$Nodes\n") + 7));
    long long blocks = 0, count = 0, low = 0, high = 0;
    nodes >> blocks >> count >> low >> high;
    for (long long block = 0; block < blocks; ++block) {
      int dimension = 0, entity = 0, parametric = 0;
      long long inBlock = 0;
      nodes >> dimension >> entity >> parametric >> inBlock;
      EXPECT_EQ(dimension, 3);
      EXPECT_EQ(declared.count(entity), 1u) << "entity " << entity << " in " << out.str();
      for (long long k = 0; k < 4 * inBlock; ++k) nodes >> low;
    }
  }
}

struct Malformed {
  const char* name;
  std::string content;
  const char* message;
};

// CTest shows the case by its name, not by its bytes.
class MshMalformed : public testing::TestWithParam<Malformed> {};

TEST_P(MshMalformed, IsRefusedWithItsPosition) {
  const testsupport::TempDir dir;
  const std::string path = dir.write("bad.msh", GetParam().content);
  try {
    meshprobe::readMsh(path);
    FAIL() << "read without an error";
  } catch (const MeshFormatError& error) {
    EXPECT_EQ(std::string(error.what()), path + GetParam().message);
  }
}

// The same file as a stream: any of its first bytes give its error or none yet, never another.
TEST_P(MshMalformed, IsRefusedAsAStreamByTheSameErrorOrNoneYet) {
  const std::string& content = GetParam().content;
  for (std::size_t size = 0; size <= content.size(); ++size) {
    const std::string arrived = content.substr(0, size);
    try {
      meshprobe::readArrivedMsh("bad.msh", arrived);
    } catch (const MeshFormatError& error) {
      EXPECT_EQ(std::string(error.what()), std::string("bad.msh") + GetParam().message)
          << "after " << size << " bytes";
    }
  }
}

const std::string kFormat41 = "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n";
const std::string kFormat22 = "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n";
const std::string kNodes22 = "$Nodes\n4\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n$EndNodes\n";
const std::string kNodes41 =
    "$Nodes\n1 4 1 4\n3 1 0 4\n1\n2\n3\n4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n$EndNodes\n";

std::string truncatedBinary() {
  const std::string whole = binary41(false);
  return whole.substr(0, whole.find("$EndNodes") - 20);
}

std::string infiniteBinaryCoordinate() {
  std::string file = binary41(false);
  const double infinite = std::numeric_limits<double>::infinity();
  // The y coordinate of node 2: the fifth of the twelve coordinates in front of the section's end.
  const std::size_t at = file.find("\n$EndNodes") - 12 * sizeof(double) + 4 * sizeof(double);
  std::memcpy(&file[at], &infinite, sizeof infinite);
  return file;
}

std::string hugeTagCount22() {
  Bytes bytes;
  bytes.text("$MeshFormat\n2.2 1 8\n").i32(1).text("\n$EndMeshFormat\n$Nodes\n1\n");
  bytes.i32(1).f64(0).f64(0).f64(0).text("\n$EndNodes\n$Elements\n1\n");
  bytes.i32(4).i32(1).i32(2147483647).i32(1);
  return bytes.str();
}

std::string wrongByteOrderMark() {
  return Bytes().text("$MeshFormat\n4.1 1 8\n").i32(7).text("\n$EndMeshFormat\n").str();
}

std::string hugeBinaryCount() {
  return Bytes()
      .text("$MeshFormat\n4.1 1 8\n")
      .i32(1)
      .text("\n$EndMeshFormat\n$Nodes\n")
      .u64(1)
      .u64(1ULL << 40)
      .u64(1)
      .u64(1ULL << 40)
      .str();
}

std::string bigElementCount22() {
  Bytes bytes;
  bytes.text("$MeshFormat\n2.2 1 8\n").i32(1).text("\n$EndMeshFormat\n$Nodes\n1\n");
  bytes.i32(1).f64(0).f64(0).f64(0).text("\n$EndNodes\n$Elements\n999999\n");
  bytes.i32(4).i32(1).i32(0).i32(1).i32(1).i32(1).i32(1).i32(1);
  return bytes.str();
}

// The second node's tag at byte 77.
std::string repeatedNodeTag22() {
  Bytes bytes;
  bytes.text("$MeshFormat\n2.2 1 8\n").i32(1).text("\n$EndMeshFormat\n$Nodes\n2\n");
  bytes.i32(1).f64(0).f64(0).f64(0).i32(1).f64(1).f64(0).f64(0).text("\n$EndNodes\n");
  return bytes.str();
}

// One block of two nodes whose tags (at bytes 99 and 107) are both 1.
std::string repeatedNodeTag41() {
  Bytes bytes;
  bytes.text("$MeshFormat\n4.1 1 8\n").i32(1).text("\n$EndMeshFormat\n$Nodes\n");
  bytes.u64(1).u64(2).u64(1).u64(1).i32(3).i32(1).i32(0).u64(2).u64(1).u64(1);
  for (int k = 0; k < 6; ++k) bytes.f64(k);
  return bytes.text("\n$EndNodes\n").str();
}

// Two blocks of two nodes whose tags run through ranges that share tag 2: the second block's
// first tag, at byte 183.
std::string overlappingNodeRanges41() {
  Bytes bytes;
  bytes.text("$MeshFormat\n4.1 1 8\n").i32(1).text("\n$EndMeshFormat\n$Nodes\n");
  bytes.u64(2).u64(4).u64(1).u64(3);
  for (const std::uint64_t first : {1, 2}) {
    bytes.i32(3).i32(1).i32(0).u64(2).u64(first).u64(first + 1);
    for (int k = 0; k < 6; ++k) bytes.f64(k);
  }
  return bytes.text("\n$EndNodes\n").str();
}

// Binary 4.1 with the four nodes of kNodes41 (its $Elements at byte 248) and the given blocks of
// elements: dimension, entity, type and the records, each its tag and its node tags.
struct BinaryBlock41 {
  int dimension;
  int entity;
  int type;
  std::vector<std::vector<std::uint64_t>> records;
};

std::string binaryElements41(const std::vector<BinaryBlock41>& blocks) {
  Bytes bytes;
  bytes.text("$MeshFormat\n4.1 1 8\n").i32(1).text("\n$EndMeshFormat\n$Nodes\n");
  bytes.u64(1).u64(4).u64(1).u64(4).i32(3).i32(1).i32(0).u64(4);
  for (std::uint64_t tag = 1; tag <= 4; ++tag) bytes.u64(tag);
  for (const double value : {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}) bytes.f64(value);
  std::uint64_t count = 0;
  for (const BinaryBlock41& block : blocks) count += block.records.size();
  bytes.text("\n$EndNodes\n$Elements\n").u64(blocks.size()).u64(count).u64(1).u64(count);
  for (const BinaryBlock41& block : blocks) {
    bytes.i32(block.dimension).i32(block.entity).i32(block.type).u64(block.records.size());
    for (const std::vector<std::uint64_t>& record : block.records) {
      for (const std::uint64_t value : record) bytes.u64(value);
    }
  }
  return bytes.text("\n$EndElements\n").str();
}

// Two blocks of tetrahedra whose second one's first record (at byte 400) repeats a tag of the
// first: tags in one range go to their places, tags with gaps keep the file's order.
std::string repeatedElementTag41(std::uint64_t repeated, std::uint64_t last) {
  return binaryElements41({{3, 1, 4, {{1, 1, 2, 3, 4}, {repeated, 1, 2, 3, 4}}},
                           {3, 2, 4, {{repeated, 4, 3, 2, 1}, {last, 4, 3, 2, 1}}}});
}

// Blocks of 150 tetrahedra whose tags span 1 to 300, as many as they hold, so that they go to
// their tags' places: the first block's tags 1 to 148, 150 and 300, the second's 150 to 299,
// which claim their places together and meet 150 claimed; the second block's first record, the
// later listing of tag 150, stands at byte 6320.
std::string repeatedTagInARun41() {
  std::vector<std::vector<std::uint64_t>> first;
  std::vector<std::vector<std::uint64_t>> second;
  for (std::uint64_t tag = 1; tag <= 148; ++tag) first.push_back({tag, 1, 2, 3, 4});
  for (const std::uint64_t tag : {150, 300}) first.push_back({tag, 1, 2, 3, 4});
  for (std::uint64_t tag = 150; tag <= 299; ++tag) second.push_back({tag, 4, 3, 2, 1});
  return binaryElements41({{3, 1, 4, first}, {3, 2, 4, second}});
}

// A block of a kind that the mesh does not keep (line4) whose second node tag (at byte 316) is
// beyond a long long, in front of a block of tetrahedra.
std::string hugeTagInSkippedBlock41() {
  return binaryElements41({{1, 1, 26, {{1, 1, 1ULL << 63, 3, 4}}}, {3, 1, 4, {{2, 1, 2, 3, 4}}}});
}

// Text 4.1 with blocks of tetrahedra, "TAG 1 2 3 4" each: the first block's records from line 19
// on, the second block's from line 22.
std::string textElements41(const std::vector<int>& first, const std::vector<int>& second) {
  std::string text = kFormat41 + kNodes41 + "$Elements\n2 " +
                     std::to_string(first.size() + second.size()) + " 1 9\n";
  for (const auto& [entity, tags] : {std::pair{1, first}, std::pair{2, second}}) {
    text += "3 " + std::to_string(entity) + " 4 " + std::to_string(tags.size()) + "\n";
    for (const int tag : tags) text += std::to_string(tag) + " 1 2 3 4\n";
  }
  return text + "$EndElements\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MshMalformed,
    testing::Values(
        Malformed{"version_4_0", "$MeshFormat\n4 0 8\n$EndMeshFormat\n",
                  ":2:1: expected MSH version 4.1 or 2.2, found version \"4\""},
        Malformed{"version_1", "$NOD\n1\n1 0 0 0\n$ENDNOD\n",
                  ":1:1: expected MSH version 4.1 or 2.2, found version 1 ($NOD)"},
        Malformed{"not_msh", "4 3\n0 0 0\n", ":1:1: expected $MeshFormat, found \"4\""},
        Malformed{"wrong_section_end", kFormat22 + "$Nodes\n1\n1 0 0 0\n$EndElements\n",
                  ":7:1: expected $EndNodes, found \"$EndElements\""},
        Malformed{"truncated_text", kFormat22 + "$Nodes\n2\n1 0 0 0\n2 1",
                  ":7:4: expected y coordinate of node 2, found end of file"},
        Malformed{"fewer_records_than_count",
                  kFormat22 + "$Nodes\n3\n1 0 0 0\n2 1 0 0\n$EndNodes\n",
                  ":8:1: expected node tag of node 3, found \"$EndNodes\""},
        Malformed{"more_records_than_count", kFormat22 + "$Nodes\n1\n1 0 0 0\n2 1 0 0\n$EndNodes\n",
                  ":7:1: expected $EndNodes, found \"2\""},
        Malformed{"block_counts_disagree",
                  kFormat41 + "$Nodes\n1 3 1 4\n3 1 0 4\n1\n2\n3\n4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n",
                  ":6:7: expected at most 3 nodes in the block (the section's count less those "
                  "before), found 4"},
        Malformed{"huge_count", kFormat22 + "$Nodes\n99999999999\n1 0 0 0\n$EndNodes\n",
                  ":5:1: expected a number of nodes that the file holds, found 99999999999"},
        Malformed{"node_tag_out_of_range",
                  kFormat22 + kNodes22 + "$Elements\n1\n1 4 2 1 1 1 2 3 9\n$EndElements\n",
                  ":13:17: expected the tag of a node of the $Nodes section, found node tag 9 "
                  "in element 1"},
        Malformed{"node_tag_twice", kFormat22 + "$Nodes\n2\n1 0 0 0\n1 1 0 0\n$EndNodes\n",
                  ":8:1: expected distinct node tags, found node tag 1 listed twice"},
        Malformed{"unknown_type_in_tetrahedra_block",
                  kFormat41 + kNodes41 + "$Elements\n1 1 1 1\n3 1 99 1\n1 1 2 3 4\n$EndElements\n",
                  ":18:5: expected an element type that gmsh defines, found 99"},
        Malformed{"unknown_type_22",
                  kFormat22 + kNodes22 + "$Elements\n1\n1 99 2 1 1 1 2 3 4\n$EndElements\n",
                  ":13:3: expected an element type that gmsh defines, found 99"},
        Malformed{"mixed_orders",
                  kFormat22 + kNodes22 +
                      "$Elements\n2\n1 4 2 1 1 1 2 3 4\n2 11 2 1 1 1 2 3 4 1 2 3 4 1 2\n"
                      "$EndElements\n",
                  ":14:3: expected all 3-D cells of one order (linear, as the first), found a "
                  "tetrahedron10"},
        Malformed{"unclosed_section", kFormat22 + "$Comments\nno end\n",
                  ":4:1: expected $EndComments to close $Comments, found end of file"},
        Malformed{"binary_truncated", truncatedBinary(),
                  ": byte 219: expected a number of nodes that the file holds, found 4"},
        Malformed{"binary_infinite_coordinate", infiniteBinaryCoordinate(),
                  ": byte 291: expected y coordinate of node 2 that is finite, found inf"},
        Malformed{"binary_huge_tag_count", hugeTagCount22(),
                  ": byte 108: expected a block of 1 to 1 elements (the section's count less those "
                  "before) that the file holds, found 1 elements of 2147483647 tags"},
        Malformed{"version_with_control_bytes",
                  "$MeshFormat\n\x1b[2J\x1b]0;pwned\x07 0 8\n$EndMeshFormat\n",
                  ":2:1: expected MSH version 4.1 or 2.2, found version "
                  "\"\\x1b[2J\\x1b]0;pwned\\x07\""},
        Malformed{"binary_element_count_22", bigElementCount22(),
                  ":10:1: expected a number of elements that the file holds, found 999999"},
        Malformed{"binary_node_tag_twice_22", repeatedNodeTag22(),
                  ": byte 77: expected distinct node tags, found node tag 1 listed twice"},
        Malformed{"binary_node_tag_twice_41", repeatedNodeTag41(),
                  ": byte 107: expected distinct node tags, found node tag 1 listed twice"},
        Malformed{"binary_node_ranges_overlap_41", overlappingNodeRanges41(),
                  ": byte 183: expected distinct node tags, found node tag 2 listed twice"},
        Malformed{"binary_byte_order", wrongByteOrderMark(),
                  ": byte 20: expected the int 1 that tells the byte order, found 7"},
        Malformed{"binary_huge_count", hugeBinaryCount(),
                  ": byte 55: expected a number of nodes that the file holds, found "
                  "1099511627776"},
        Malformed{"element_tag_twice_in_one_range", textElements41({1, 2}, {2, 4}),
                  ":22:1: expected distinct element tags, found element tag 2 listed twice"},
        Malformed{"element_tag_twice_with_gaps", textElements41({1, 7}, {7}),
                  ":22:1: expected distinct element tags, found element tag 7 listed twice"},
        Malformed{"element_tag_twice_in_a_block", textElements41({1, 5, 1}, {}),
                  ":21:1: expected distinct element tags, found element tag 1 listed twice"},
        Malformed{"binary_element_tag_twice_in_one_range", repeatedElementTag41(2, 4),
                  ": byte 400: expected distinct element tags, found element tag 2 listed twice"},
        Malformed{"binary_element_tag_twice_with_gaps", repeatedElementTag41(9, 20),
                  ": byte 400: expected distinct element tags, found element tag 9 listed twice"},
        Malformed{
            "binary_element_tag_twice_in_a_run", repeatedTagInARun41(),
            ": byte 6320: expected distinct element tags, found element tag 150 listed twice"},
        Malformed{"binary_huge_tag_in_skipped_block", hugeTagInSkippedBlock41(),
                  ": byte 316: expected node tag of line4, found 9223372036854775808"}),
    [](const testing::TestParamInfo<Malformed>& info) { return info.param.name; });

struct Unwritable {
  const char* name;
  void (*spoil)(Mesh&);
  const char* message;
};

// CTest shows the case by its name, not by its bytes.
class MshUnwritable : public testing::TestWithParam<Unwritable> {};

TEST_P(MshUnwritable, IsRefusedBeforeAnythingIsWritten) {
  Mesh mesh = testsupport::twoTetrahedra(false);
  GetParam().spoil(mesh);
  std::ostringstream out;
  try {
    meshprobe::writeMsh(mesh, out, {});
    FAIL() << "written without an error";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
  EXPECT_TRUE(out.str().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MshUnwritable,
    testing::Values(
        Unwritable{"material_negative", [](Mesh& m) { m.materials[1] = -1; },
                   "cannot write MSH: material id -1 of element 1, and MSH's physical tags are "
                   "positive (a negative one names its positive group, reversed; 0 is written as "
                   "no group)"},
        Unwritable{"border_negative", [](Mesh& m) { m.borders[4] = -2; },
                   "cannot write MSH: border id -2 of boundary element 4, and MSH's physical tags "
                   "are positive (a negative one names its positive group, reversed; 0 is written "
                   "as no group)"},
        Unwritable{"unknown_node", [](Mesh& m) { m.elements.mutableIds()[2] = 6; },
                   "cannot write MSH: element 0 names node 6, which the mesh does not "
                   "have"},
        Unwritable{"infinite_coordinate",
                   [](Mesh& m) { m.coordinates[7] = -std::numeric_limits<double>::infinity(); },
                   "cannot write MSH: node 2 has a coordinate that is not a finite "
                   "number"},
        Unwritable{"quote_in_a_name",
                   [](Mesh& m) {
                     m.physicalNames.push_back({3, 1, "a \"b\""});
                   },
                   "cannot write MSH: the physical name \"a \"b\"\" holds a double quote or a "
                   "line end"},
        Unwritable{"five_node_boundary",
                   [](Mesh& m) {
                     m.boundary = meshprobe::IdTable(5);
                     const std::int32_t record[] = {1, 2, 3, 4, 1};
                     for (int i = 0; i < 6; ++i) m.boundary.append(record, 5);
                   },
                   "cannot write MSH: the boundary element at position 0 has 5 node ids, which "
                   "no cell of dimension 2 has"},
        Unwritable{"group_of_a_line",
                   [](Mesh& m) {
                     const std::int32_t line[] = {1, 2};
                     m.lines.append(line, 2);
                     m.lineGroups.push_back(-3);
                   },
                   "cannot write MSH: physical group -3 of line 0, and MSH's physical tags are "
                   "positive (a negative one names its positive group, reversed; 0 is written as "
                   "no group)"}),
    [](const testing::TestParamInfo<Unwritable>& info) { return info.param.name; });

TEST(MshFiles, AreReadAndWrittenThroughTheFormatDispatch) {
  const Mesh mesh = testsupport::twoTetrahedra(true);
  const testsupport::TempDir dir;
  WriteOptions options;
  options.mshVersion = "2.2";
  options.binary = true;
  meshprobe::write(mesh, dir.path() + "/mesh.msh", std::nullopt, options);
  EXPECT_EQ(testsupport::readFile(dir.path() + "/mesh.msh").substr(0, 20),
            "$MeshFormat\n2.2 1 8\n");
  testsupport::expectSameTables(mesh, meshprobe::read(dir.path() + "/mesh.msh"));
}

// A pipe gives a binary file's bytes as they are: none of them is refused as no mesh text.
TEST(MshReader, ReadsABinaryFileThroughAFifo) {
  const Mesh mesh = testsupport::twoTetrahedra(false);
  WriteOptions options;
  options.binary = true;
  std::ostringstream out;
  meshprobe::writeMsh(mesh, out, options);
  const testsupport::TempDir dir;
  const std::string path = dir.path() + "/mesh.msh";
  testsupport::FifoWriter writer(path, out.str());
  testsupport::expectSameTables(mesh, meshprobe::readMsh(path));
  writer.finish();
}

// NEU's boundary records repeat a triangle's first node as a fourth: MSH gets the triangle.
TEST(MshWriter, WritesNeuBoundaryRecordsAsTriangles) {
  Mesh mesh = testsupport::twoTetrahedra(false);
  const Mesh linear = mesh;
  meshprobe::IdTable repeated(4);
  for (std::size_t r = 0; r < mesh.boundary.size(); ++r) {
    const auto ids = mesh.boundary[r];
    const std::int32_t record[] = {ids[0], ids[1], ids[2], ids[0]};
    repeated.append(record, 4);
  }
  mesh.boundary = repeated;
  std::ostringstream out;
  meshprobe::writeMsh(mesh, out, {});
  testsupport::expectSameTables(linear, readText(out.str()));
}

}  // namespace

namespace {

// gmsh's t14 gives the entities that group 80 holds reversed the tag -80: one group, 80.
TEST(MshReader, TakesTheGroupOfAReversedEntity) {
  const Mesh v22 = readText(
      "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n4\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n"
      "$EndNodes\n$Elements\n3\n1 2 2 -80 3 1 3 2\n2 2 2 80 4 1 2 4\n3 4 2 5 1 1 2 3 4\n"
      "$EndElements\n");
  EXPECT_EQ(v22.borders, (std::vector<std::int32_t>{80, 80}));
  const Mesh v41 = readText(
      "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Entities\n0 0 2 0\n"
      "3 0 0 0 1 1 1 1 -80 0\n4 0 0 0 1 1 1 1 80 0\n$EndEntities\n"
      "$Nodes\n1 3 1 3\n2 3 0 3\n1\n2\n3\n0 0 0\n1 0 0\n0 1 0\n$EndNodes\n"
      "$Elements\n2 2 1 2\n2 3 2 1\n1 1 3 2\n2 4 2 1\n2 1 2 3\n$EndElements\n");
  EXPECT_EQ(v41.borders, (std::vector<std::int32_t>{80, 80}));
}

}  // namespace
