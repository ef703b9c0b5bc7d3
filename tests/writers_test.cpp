// The ANEU and NEU writers, the shortest number text, and the atomic output file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "formats/FormatModules.h"
#include "formats/TextOutput.h"
#include "io/OutputFile.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/MeshIO.h"
#include "meshprobe/MeshLoader.h"

namespace {

using meshprobe::Format;
using meshprobe::IdTable;
using meshprobe::Mesh;
using testsupport::entriesOf;
using testsupport::TempDir;

// Puts the points behind the placeholder node that a new mesh already has, so four points give
// five summits entries. markSummits runs last, when the tables are in place.
Mesh meshOf(std::vector<double> points, IdTable elements, std::vector<std::int32_t> materials,
            IdTable boundary, std::vector<std::int32_t> borders) {
  Mesh mesh;
  mesh.coordinates.insert(mesh.coordinates.end(), points.begin(), points.end());
  mesh.summits.assign(mesh.coordinates.size() / 3, 0);
  mesh.elements = std::move(elements);
  mesh.materials = std::move(materials);
  mesh.boundary = std::move(boundary);
  mesh.borders = std::move(borders);
  meshprobe::markSummits(mesh);
  return mesh;
}

IdTable tableOf(std::int32_t width, const std::vector<std::vector<std::int32_t>>& records) {
  IdTable table(width);
  for (const auto& record : records) table.append(record.data(), record.size());
  return table;
}

// The worked example of the file-format description: one tetrahedron, two boundary triangles.
Mesh workedExample() {
  return meshOf({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, tableOf(4, {{1, 2, 3, 4}}), {5},
                tableOf(3, {{1, 2, 4}, {2, 4, 1}}), {7, 8});
}

std::string written(const Mesh& mesh, Format format) {
  std::ostringstream out;
  meshprobe::write(mesh, out, format);
  return out.str();
}

// The placeholder is neither counted nor written: 4 nodes in 3 dimensions, then one element of 4
// ids and two triangles of 3. Material and border ids stand in front of the node ids.
TEST(AneuWriter, WritesTheWorkedExampleAsTheFormatShowsIt) {
  EXPECT_EQ(written(workedExample(), Format::Aneu),
            "4 3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 4\n5 1 2 3 4\n2 3\n7 1 2 4\n8 2 4 1\n");
}

// The first number is 5 although four points follow, and no width stands beside the counts. The
// triangle 2 4 1 goes out as 2 4 1 2.
TEST(NeuWriter, CountsThePlaceholderNodeAndRepeatsATrianglesFirstIdAsItsFourth) {
  EXPECT_EQ(written(workedExample(), Format::Neu),
            "5\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1\n5 1 2 3 4\n2\n7 1 2 4 1\n8 2 4 1 2\n");
}

TEST(AneuWriter, EmptyTablesKeepTheirWidthsInTheHeaders) {
  Mesh mesh;
  mesh.elements = IdTable(10);
  mesh.boundary = IdTable(6);
  EXPECT_EQ(written(mesh, Format::Aneu), "0 3\n0 10\n0 6\n");
  // A new mesh holds the placeholder alone, so NEU counts 1 node and writes no point.
  EXPECT_EQ(written(Mesh{}, Format::Neu), "1\n0\n0\n");
}

// The ten nodes share one spot, since the coordinates play no part here. The material -3 and the
// border 0 show that negative and zero ids are written as they are.
TEST(AneuWriter, QuadraticRecordsKeepAllTheirIds) {
  std::vector<double> points(3 * 10, 0.5);
  const Mesh mesh = meshOf(points, tableOf(10, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}), {-3},
                           tableOf(6, {{1, 2, 3, 5, 6, 8}}), {0});
  const std::string text = written(mesh, Format::Aneu);
  EXPECT_NE(text.find("\n1 10\n-3 1 2 3 4 5 6 7 8 9 10\n1 6\n0 1 2 3 5 6 8\n"), std::string::npos)
      << text;
}

struct RefusalCase {
  const char* name;
  Format format;
  Mesh mesh;
  const char* messagePart;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& refusal) {
  return out << refusal.name;
}

class WriterRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// A mesh that the format cannot hold is refused before the first byte.
TEST_P(WriterRefusalTest, ThrowsBeforeWritingAnything) {
  // invalid_argument is the one type caught, so another kind of error fails the test. The stream
  // is looked at after the exception: a writer that checked while writing would have left a first
  // part in it.
  std::ostringstream out;
  try {
    meshprobe::write(GetParam().mesh, out, GetParam().format);
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().messagePart), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(out.str(), "");
}

Mesh withCoordinate(double value) {
  Mesh mesh = workedExample();
  // Three coordinates a node with the placeholder in front: index 7 is 2 * 3 + 1, the y of node 2,
  // which the message must name.
  mesh.coordinates[7] = value;
  return mesh;
}

Mesh withMaterials(std::vector<std::int32_t> materials) {
  Mesh mesh = workedExample();
  mesh.materials = std::move(materials);
  return mesh;
}

// Adds a record of three ids to a table four wide. The extra material keeps the number of
// materials equal to the number of elements, so the refusal is about the record and not about the
// materials.
Mesh ragged() {
  Mesh mesh = workedExample();
  const std::int32_t triangle[] = {1, 2, 3};
  mesh.elements.append(triangle, 3);
  mesh.materials.push_back(1);
  return mesh;
}

// Makes one cell of a chosen width. A smaller width cuts the list of ids, a larger one fills it
// with 0: at 14 the last four ids are node 0, and the message still expected is the one about the
// kind of cell, not about an unknown node.
Mesh quadratic(std::int32_t elementWidth, std::int32_t boundaryWidth) {
  std::vector<double> points(3 * 10, 0.0);
  std::vector<std::int32_t> element{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  element.resize(static_cast<std::size_t>(elementWidth));
  std::vector<std::int32_t> face{1, 2, 3, 5, 6, 8};
  face.resize(static_cast<std::size_t>(boundaryWidth));
  return meshOf(points, tableOf(elementWidth, {element}), {1}, tableOf(boundaryWidth, {face}), {1});
}

// Many elements (several of the checks' chunks), two of them far apart naming nodes that the
// mesh lacks: the first in table order is the one named, at every thread count.
Mesh withUnknownNodes() {
  constexpr std::size_t kElements = 200000;
  IdTable elements(4);
  for (std::size_t e = 0; e < kElements; ++e) {
    const std::int32_t ids[] = {1, 2, 3, 4};
    elements.append(ids, 4);
  }
  Mesh mesh = meshOf({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, std::move(elements),
                     std::vector<std::int32_t>(kElements, 1), tableOf(3, {{1, 2, 4}}), {7});
  // The wrong ids go in after meshOf, so markSummits has seen valid ones. Element 150000 gets node
  // 9 in a mesh that ends at 4, and element 70000 gets the placeholder as its third id. The later
  // element is spoiled first, yet the earlier one must be named.
  std::vector<std::int32_t>& ids = mesh.elements.mutableIds();
  ids[4 * 150000] = 9;
  ids[4 * 70000 + 2] = 0;
  return mesh;
}

// Many nodes (several of the checks' chunks of coordinates), two far apart with a coordinate
// that is no finite number: the first in table order is the one named, at every thread count.
Mesh withTwoBadCoordinates() {
  constexpr std::size_t kNodes = 300000;
  std::vector<double> points(3 * kNodes);
  for (std::size_t k = 0; k < points.size(); ++k) points[k] = static_cast<double>(k % 7);
  Mesh mesh = meshOf(points, tableOf(4, {{1, 2, 3, 4}}), {1}, tableOf(3, {{1, 2, 4}}), {7});
  // The points vector leaves out the placeholder, but mesh.coordinates has it in front, so 3 *
  // 120000 + 2 is the z of node 120000, the number that the message gives.
  mesh.coordinates[3 * 250000 + 1] = std::nan("");
  mesh.coordinates[3 * 120000 + 2] = HUGE_VAL;
  return mesh;
}

// The same tables read as the store's records, as ANEU and NEU files give them.
Mesh asStoreRecords(Mesh mesh) {
  // Under this rule five ids are a wrong record and no pyramid: the same mesh is refused with
  // "hold 4 node ids" here and with a count of pyramids without it.
  mesh.kindRule = meshprobe::CellKindRule::StoreRecords;
  return mesh;
}

// Without the store's rule the width of a record decides its cell: 5 ids are a pyramid, 6 a prism,
// 8 a hexahedron, and in the boundary 4 are a quadrangle. quadratic(4, 6) makes sure that NEU
// looks at the boundary even when the elements would fit.
INSTANTIATE_TEST_SUITE_P(
    Refusals, WriterRefusalTest,
    ::testing::Values(
        RefusalCase{"NeuQuadraticElements", Format::Neu, quadratic(10, 6), "quadratic"},
        RefusalCase{"NeuQuadraticTriangles", Format::Neu, quadratic(4, 6), "quadratic"},
        RefusalCase{"NeuFiveIdElements", Format::Neu, asStoreRecords(quadratic(5, 3)),
                    "hold 4 node ids"},
        RefusalCase{"NeuPyramids", Format::Neu, quadratic(5, 3),
                    "NEU holds tetrahedra and triangles; this mesh also has 1 pyramid"},
        RefusalCase{"AneuPrisms", Format::Aneu, quadratic(6, 3),
                    "ANEU holds tetrahedra and triangles; this mesh also has 1 prism"},
        RefusalCase{"AneuQuadrangles", Format::Aneu, quadratic(4, 4),
                    "ANEU holds tetrahedra and triangles; this mesh also has 1 quadrangle"},
        RefusalCase{"AneuHexahedraAndQuadrangles", Format::Aneu, quadratic(8, 9),
                    "this mesh also has 1 hexahedron and 1 9-node quadrangle"},
        RefusalCase{"VtuPyramids14", Format::Vtu, quadratic(14, 3),
                    "VTU holds the cells that VTK has; this mesh also has 1 14-node pyramid"},
        RefusalCase{"VtkUnknownNode", Format::Vtk, withUnknownNodes(),
                    "element 70000 names node 0, which the mesh does not have"},
        RefusalCase{"VtuUnknownNode", Format::Vtu, withUnknownNodes(),
                    "element 70000 names node 0, which the mesh does not have"},
        RefusalCase{"NeuRaggedElements", Format::Neu, ragged(), "at position 1 has 3"},
        RefusalCase{"AneuRaggedElements", Format::Aneu, ragged(), "at position 1 has 3"},
        RefusalCase{"NotANumber", Format::Aneu, withCoordinate(std::nan("")), "node 2"},
        RefusalCase{"Infinity", Format::Neu, withCoordinate(-HUGE_VAL), "not a finite"},
        RefusalCase{"FirstOfTwoBadCoordinates", Format::Vtu, withTwoBadCoordinates(),
                    "node 120000 has a coordinate that is not a finite number"},
        RefusalCase{"MaterialsMissing", Format::Aneu, withMaterials({}), "0 material ids"},
        RefusalCase{"MaterialsExtra", Format::Neu, withMaterials({1, 2}), "2 material ids"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
  double value;
  const char* text;
};

// The sign of zero is kept, and an exponent has at least two digits, as in 2.5e-07. The texts
// 5e-324 and 1.7976931348623157e+308 are the smallest positive and the largest double.
TEST(NumberText, IsTheShortestSpellingThatReadsBack) {
  const NumberCase cases[] = {{0.0, "0"},
                              {-0.0, "-0"},
                              {1.0, "1"},
                              {0.1, "0.1"},
                              {1.0 / 3.0, "0.3333333333333333"},
                              {2.5e-7, "2.5e-07"},
                              {1e22, "1e+22"},
                              {123456.0, "123456"},
                              {5e-324, "5e-324"},
                              {1.7976931348623157e308, "1.7976931348623157e+308"},
                              {-12.375, "-12.375"}};
  for (const NumberCase& number : cases)
    EXPECT_EQ(meshprobe::numberText(number.value), number.text);
}

TEST(NumberText, ReadsBackToTheSameBitsForRandomDoubles) {
  std::mt19937_64 random(20261220);
  for (int i = 0; i < 100000; ++i) {
    double value;
    // Random bits, not random numbers, so that large, small and subnormal values can come up.
    // Patterns that are infinite or not a number are skipped, as the test is about finite values.
    const std::uint64_t bits = random();
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = meshprobe::numberText(value);
    std::istringstream in(text);
    double back = 0;
    in >> back;
    ASSERT_TRUE(in) << text;
    // Bits are compared, since == would take -0 for 0. ASSERT ends the test at the first bad
    // value, where EXPECT could report thousands.
    ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
  }
}

// What the writers write, the store's readers load back to the same tables.
TEST(WrittenFiles, LoadBackThroughTheStoreReaders) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> coordinate(-1e3, 1e3);
  std::vector<double> points;
  for (int i = 0; i < 3 * 6; ++i) points.push_back(coordinate(random));
  const Mesh mesh = meshOf(points, tableOf(4, {{1, 2, 3, 4}, {2, 3, 4, 5}, {6, 5, 4, 3}}),
                           {1, 2, 1}, tableOf(3, {{1, 2, 3}, {2, 3, 5}}), {4, -4});
  const TempDir dir;
  for (const char* name : {"mesh.aneu", "mesh.neu"}) {
    const std::string path = dir.path() + "/" + name;
    meshprobe::write(mesh, path);
    const std::unique_ptr<MeshLoader> store = testsupport::loadMesh(path);
    ASSERT_EQ(store->Get_Nodes().size(), mesh.nodeCount()) << name;
    // Counting from 0 takes in the placeholder, which both sides keep at index 0. The sizes are
    // asserted first because the indexing relies on them.
    for (std::size_t id = 0; id < mesh.nodeCount(); ++id) {
      EXPECT_EQ(store->Get_Nodes()[id].x, mesh.point(id)[0]);
      EXPECT_EQ(store->Get_Nodes()[id].y, mesh.point(id)[1]);
      EXPECT_EQ(store->Get_Nodes()[id].z, mesh.point(id)[2]);
      EXPECT_EQ(store->Get_Nodes()[id].is_summit, mesh.summits[id] != 0) << id;
    }
    ASSERT_EQ(store->Get_FiniteElements().size(), mesh.elements.size());
    for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
      const auto ids = mesh.elements[e];
      EXPECT_EQ(store->Get_FiniteElements()[e].nodes_id, std::vector<int>(ids.begin(), ids.end()));
      EXPECT_EQ(store->Get_FiniteElements()[e].mat_id, mesh.materials[e]);
    }
    ASSERT_EQ(store->Get_BFEs().size(), mesh.boundary.size());
    for (std::size_t b = 0; b < mesh.boundary.size(); ++b) {
      std::vector<int> ids(mesh.boundary[b].begin(), mesh.boundary[b].end());
      // The store keeps NEU's fourth id, so 1 2 3 is expected back as 1 2 3 1.
      if (std::string(name) == "mesh.neu") ids.push_back(ids[0]);
      EXPECT_EQ(store->Get_BFEs()[b].nodes_id, ids);
      EXPECT_EQ(store->Get_BFEs()[b].border_id, mesh.borders[b]);
    }
  }
}

// The extension follows the last dot of the last path part: "mesh.1.ele" is TetGen, while
// "dir.aneu/mesh" has none. Names are matched with their case, so "ANEU" is unknown.
TEST(FormatNames, ComeFromNamesAndExtensions) {
  EXPECT_EQ(meshprobe::formatFromExtension("a/b.c/mesh.aneu"), Format::Aneu);
  EXPECT_EQ(meshprobe::formatFromExtension("mesh.neu"), Format::Neu);
  EXPECT_EQ(meshprobe::formatFromExtension("mesh.1.ele"), Format::TetGen);
  EXPECT_EQ(meshprobe::formatFromExtension("mesh.face"), Format::TetGen);
  EXPECT_EQ(meshprobe::formatFromExtension("mesh.vtu"), Format::Vtu);
  EXPECT_EQ(meshprobe::formatFromExtension("mesh.msh"), Format::Msh);
  EXPECT_EQ(meshprobe::formatFromExtension("dir.aneu/mesh"), std::nullopt);
  EXPECT_EQ(meshprobe::formatFromExtension("-"), std::nullopt);
  EXPECT_EQ(meshprobe::formatFromExtension("mesh.aneu.bak"), std::nullopt);
  for (const Format format :
       {Format::Aneu, Format::Neu, Format::Msh, Format::TetGen, Format::Vtu}) {
    EXPECT_EQ(meshprobe::formatFromName(meshprobe::formatName(format)), format);
  }
  EXPECT_EQ(meshprobe::formatFromName("ele"), Format::TetGen);
  EXPECT_EQ(meshprobe::formatFromName("ANEU"), std::nullopt);
}

// Each row of the table of formats is what names, extensions, read and write go by.
TEST(FormatTable, EveryRowIsFoundByItsNamesAndExtensions) {
  std::set<std::string> names;
  std::set<std::string> extensions;
  for (const meshprobe::FormatRow& row : meshprobe::formats()) {
    // Addresses are compared: the lookup has to return the table's own row, not an equal copy.
    EXPECT_EQ(&meshprobe::formatRow(row.format), &row);
    EXPECT_STREQ(meshprobe::formatName(row.format), row.name);
    // One set takes main and other names, so a name is also caught when it is the main name of one
    // format and a second name of another.
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " names two formats";
    EXPECT_EQ(meshprobe::formatFromName(row.name), row.format);
    for (const char* other : row.otherNames) {
      EXPECT_TRUE(names.insert(other).second) << other << " names two formats";
      EXPECT_EQ(meshprobe::formatFromName(other), row.format) << other;
    }
    EXPECT_FALSE(row.extensions.empty()) << row.name;
    for (const char* extension : row.extensions) {
      EXPECT_TRUE(extensions.insert(extension).second) << extension << " is two formats'";
      EXPECT_EQ(meshprobe::formatFromExtension(std::string("dir/mesh") + extension), row.format);
    }
    EXPECT_TRUE(row.writable()) << row.name;
    // One file is a stream too; a format of several files is written to a path only.
    EXPECT_EQ(row.files == nullptr, row.writeStream != nullptr) << row.name;
  }
}

TEST(FormatTable, RefusesWhatARowCannotDo) {
  const Mesh mesh = meshprobe::read(testsupport::sourceDir() + "/meshes/tetra.aneu");
  for (const meshprobe::FormatRow& row : meshprobe::formats()) {
    const std::string path = std::string("mesh") + row.extensions.front();
    // The test makes no file of that name, so the refusal must come from the table as
    // invalid_argument and not from a failed open. substr(4) cuts off "mesh" and leaves the
    // extension, which the list for reading must not offer.
    if (!row.readable()) {
      EXPECT_THROW(meshprobe::read(path), std::invalid_argument) << row.name;
      EXPECT_EQ(meshprobe::formatExtensionList(meshprobe::FormatUse::Read).find(path.substr(4)),
                std::string::npos);
    }
    if (!row.writeStream) {
      std::ostringstream out;
      EXPECT_THROW(meshprobe::write(mesh, out, row.format), std::invalid_argument) << row.name;
      EXPECT_TRUE(out.str().empty());
      EXPECT_THROW(meshprobe::write(mesh, "-", row.format), std::invalid_argument) << row.name;
    }
    if (row.holds.quadratic) {
      EXPECT_NO_THROW(meshprobe::requireQuadraticHeld(row.format)) << row.name;
    } else {
      EXPECT_THROW(meshprobe::requireQuadraticHeld(row.format), std::invalid_argument);
    }
  }
}

TEST(FormatTable, ListsForMessages) {
  EXPECT_EQ(meshprobe::formatNameList(meshprobe::FormatUse::Write),
            "aneu, neu, msh, tetgen, vtu, vtk, xdmf");
  EXPECT_EQ(meshprobe::formatNameSentence(meshprobe::FormatUse::Any),
            "aneu, neu, msh, tetgen (or ele), vtu, vtk and xdmf");
  EXPECT_EQ(meshprobe::formatExtensionList(meshprobe::FormatUse::Write),
            ".aneu, .neu, .msh, .ele, .node, .face, .vtu, .vtk, .xdmf");
  try {
    meshprobe::requireQuadraticHeld(Format::Neu);
    FAIL() << "NEU took quadratic elements";
  } catch (const std::invalid_argument& refusal) {
    EXPECT_STREQ(refusal.what(),
                 "cannot write NEU: its records hold 4 node ids, and refining makes quadratic "
                 "elements of 10");
  }
}

// --- The atomic output file ---

unsigned modeOf(const std::string& path) {
  // The mask keeps the permission, set-id and sticky bits and drops the file type. The word struct
  // is needed because stat is also the name of the function.
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(OutputFile, ReplacesAFileWholeAndKeepsItsPermissions) {
  const TempDir dir;
  const std::string target = dir.write("out.aneu", "old content\n");
  // 0640 differs from the 0644 that a new file gets under the common umask of 022, so a mode that
  // was not carried over shows up.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  meshprobe::write(workedExample(), target);
  EXPECT_EQ(testsupport::readFile(target), written(workedExample(), Format::Aneu));
  EXPECT_EQ(modeOf(target), 0640u);
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"out.aneu"});
}

TEST(OutputFile, GivesANewFileThePermissionsThatTheUmaskAllows) {
  const TempDir dir;
  // The umask belongs to the whole process, so it is put back right after the write. A new file
  // then has 0666 without 022, which is 0644.
  const mode_t mask = ::umask(022);
  meshprobe::write(workedExample(), dir.path() + "/new.neu");
  ::umask(mask);
  EXPECT_EQ(modeOf(dir.path() + "/new.neu"), 0644u);
}

TEST(OutputFile, WritesThroughALinkAndKeepsTheLink) {
  const TempDir dir;
  const std::string file = dir.write("real.aneu", "old\n");
  const std::string link = dir.path() + "/link.aneu";
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  meshprobe::write(workedExample(), link);
  struct stat status {};
  // lstat looks at the link itself, where stat would follow it. A new file renamed over the link's
  // own name would be a regular file here and would leave the old content in real.aneu.
  ASSERT_EQ(::lstat(link.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(testsupport::readFile(file), written(workedExample(), Format::Aneu));
}

TEST(OutputFile, LeavesTheTargetAsItWasWhenTheContentFails) {
  const TempDir dir;
  const std::string target = dir.write("out.aneu", "old content\n");
  EXPECT_THROW(meshprobe::writeOutputFile(target,
                                          [](std::ostream& out) {
                                            // 3 MiB go out before the exception, so a good deal of
                                            // content has been handed over by then. The exception
                                            // must reach the caller with its type kept, and the
                                            // target must keep its old text.
                                            out << std::string(3 << 20, 'x');
                                            throw std::runtime_error("stopped half-way");
                                          }),
               std::runtime_error);
  EXPECT_EQ(testsupport::readFile(target), "old content\n");
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"out.aneu"});
}

TEST(OutputFile, LeavesNoFileWhenNothingIsCommitted) {
  const TempDir dir;
  {
    // The block ends the object's life without a commit, and after that the directory has to be
    // empty.
    meshprobe::OutputFile output(dir.path() + "/never.aneu");
    output.stream() << "partial";
  }
  EXPECT_TRUE(entriesOf(dir.path()).empty());
}

TEST(OutputFile, RefusesAMeshTheFormatCannotHoldWithoutTouchingTheTarget) {
  const TempDir dir;
  const std::string target = dir.write("out.neu", "old content\n");
  EXPECT_THROW(meshprobe::write(quadratic(10, 6), target), std::invalid_argument);
  EXPECT_EQ(testsupport::readFile(target), "old content\n");
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"out.neu"});
}

struct WriteFailureCase {
  const char* name;
  std::string target;
  const char* reason;
};

std::ostream& operator<<(std::ostream& out, const WriteFailureCase& failure) {
  return out << failure.name;
}

class OutputFailureTest : public ::testing::TestWithParam<WriteFailureCase> {};

// The format is given outright, because targets such as /dev/full and /tmp have no extension to
// take it from.
TEST_P(OutputFailureTest, ThrowsMeshWriteErrorWithThePathAndTheReason) {
  const WriteFailureCase& failure = GetParam();
  try {
    meshprobe::write(workedExample(), failure.target, Format::Aneu);
    FAIL() << "no error";
  } catch (const MeshWriteError& error) {
    EXPECT_EQ(std::string(error.what()), failure.target + ": cannot write: " + failure.reason);
  }
}

// The reasons are the system's own error texts on Linux. /dev/full can be opened and refuses the
// bytes when they are written, while the other targets are wrong as paths.
INSTANTIATE_TEST_SUITE_P(
    Failures, OutputFailureTest,
    ::testing::Values(WriteFailureCase{"FullDevice", "/dev/full", "No space left on device"},
                      WriteFailureCase{"MissingDirectory", "/nonexistent-dir/out.aneu",
                                       "No such file or directory"},
                      WriteFailureCase{"DirectoryAsTarget", "/tmp", "Is a directory"},
                      WriteFailureCase{"FileAsDirectory", "/dev/null/out.aneu", "Not a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputFile, FailsInADirectoryItCannotWriteAndLeavesNothing) {
  // Root passes over permission bits, so the mode 0555 would stop nothing and the write would
  // succeed.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes any directory";
  const TempDir dir;
  const std::string locked = dir.path() + "/locked";
  ASSERT_EQ(::mkdir(locked.c_str(), 0555), 0);
  EXPECT_THROW(meshprobe::write(workedExample(), locked + "/out.aneu"), MeshWriteError);
  EXPECT_TRUE(entriesOf(locked).empty());
}

TEST(OutputFile, WritesADeviceInPlace) {
  meshprobe::write(workedExample(), "/dev/null", Format::Neu);
  struct stat status {};
  ASSERT_EQ(::stat("/dev/null", &status), 0);
  // A file renamed over the device would be a regular file; this shows that the path still names a
  // character device.
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

}  // namespace
