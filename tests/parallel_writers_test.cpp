// Every writer writes the same bytes at every thread count: the sections are cut into chunks that
// are formatted in parallel and written in order, the base64 pieces and zlib blocks of VTU and the
// HDF5 chunks of XDMF are encoded apart. The meshes span several chunks of every section: a meshgen
// box, and a mesh of every linear kind mixed in its tables (ragged connectivity, whose chunks of
// base64 start inside a cell).

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "formats/TextOutput.h"
#include "meshprobe/MeshIO.h"
#include "meshprobe/Threads.h"

namespace {

using meshprobe::DataArray;
using meshprobe::Format;
using meshprobe::IdTable;
using meshprobe::Mesh;
using meshprobe::WriteOptions;
using Encoding = WriteOptions::VtuEncoding;
using testsupport::operator<<;  // cases print by name

// Thread counts of the comparison: 1 runs the serial path, 7 leaves chunks over at every window.
constexpr int kThreadCounts[] = {2, 7};

Mesh meshgenBox() {
  const testsupport::TempDir dir;
  const std::string path = dir.path() + "/box.aneu";
  const testsupport::ProgramRun run =
      testsupport::runProgram(testsupport::meshgenBinary(), {"-o", path, "34", "32", "30"});
  if (run.status != 0) throw std::runtime_error("meshgen failed: " + run.err);
  return meshprobe::read(path);
}

// Tetrahedra, pyramids, prisms and hexahedra in one table; triangles and quadrangles in another;
// lines and vertices; random coordinates, so that the numbers' texts differ in length.
Mesh mixedKinds() {
  constexpr std::int32_t kNodes = 40000;
  std::mt19937 random(24);
  std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
  std::uniform_int_distribution<std::int32_t> node(1, kNodes);
  Mesh mesh;
  for (std::int32_t k = 0; k < 3 * kNodes; ++k) mesh.coordinates.push_back(coordinate(random));
  const auto fill = [&](IdTable& table, std::vector<std::int32_t>& tags, std::size_t records,
                        std::vector<int> widths) {
    table = IdTable(widths[0]);
    std::int32_t ids[8];
    for (std::size_t r = 0; r < records; ++r) {
      const int width = widths[r * 7 % widths.size()];
      for (int k = 0; k < width; ++k) ids[k] = node(random);
      table.append(ids, static_cast<std::size_t>(width));
      tags.push_back(static_cast<std::int32_t>(1 + r % 3));
    }
  };
  fill(mesh.elements, mesh.materials, 40000, {4, 5, 6, 8});
  fill(mesh.boundary, mesh.borders, 20000, {3, 4});
  fill(mesh.lines, mesh.lineGroups, 500, {2});
  fill(mesh.vertices, mesh.vertexGroups, 40, {1});
  mesh.summits.assign(kNodes + 1, 0);
  meshprobe::markSummits(mesh);
  return mesh;
}

// Point and cell data of every type, for the formats that hold them.
void addDataArrays(const Mesh& mesh, WriteOptions& options) {
  DataArray point{"weight", DataArray::Type::Int64, {}, {}, 0};
  for (std::size_t k = 1; k < mesh.nodeCount(); ++k)
    point.values.push_back(static_cast<std::int64_t>(k * k) - 1000000);
  DataArray cell{"part", DataArray::Type::Int32, {}, {}, 9};
  for (std::size_t e = 0; e < mesh.elements.size(); ++e)
    cell.values.push_back(static_cast<std::int64_t>(e % 17));
  for (std::size_t b = 0; b < mesh.boundary.size(); ++b)
    cell.boundaryValues.push_back(-static_cast<std::int64_t>(b % 5));
  DataArray flag{"flag", DataArray::Type::UInt8, {}, {}, 1};
  flag.values.assign(mesh.elements.size(), 2);
  options.pointData = {point};
  options.cellData = {cell, flag};
}

struct ThreadCase {
  const char* name;
  Format format;
  WriteOptions options;
  bool mixedKinds;  // whether the format holds every kind
  bool dataArrays;
};

WriteOptions msh(const char* version, bool binary) {
  WriteOptions options;
  options.mshVersion = version;
  options.binary = binary;
  return options;
}

WriteOptions vtu(Encoding encoding, bool boundary = true) {
  WriteOptions options;
  options.vtuEncoding = encoding;
  options.boundary = boundary;
  return options;
}

WriteOptions binary(bool binary) {
  WriteOptions options;
  options.binary = binary;
  return options;
}

WriteOptions compressed() {
  WriteOptions options;
  options.compress = true;
  return options;
}

// The first byte at which two files differ, for a report that does not print megabytes.
std::string difference(const std::string& expected, const std::string& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size()) +
         ", first difference at byte " + std::to_string(at);
}

const Mesh& box() {
  static const Mesh mesh = meshgenBox();
  return mesh;
}

const Mesh& mixed() {
  static const Mesh mesh = mixedKinds();
  return mesh;
}

// The file (TetGen's three files, XDMF's two, one after the other) that `row` writes at
// `threads` threads.
std::string written(const Mesh& mesh, const ThreadCase& row, int threads) {
  meshprobe::setThreadCount(threads);
  WriteOptions options = row.options;
  if (row.dataArrays) addDataArrays(mesh, options);
  const auto filesOf = [&](const char* path, std::vector<const char*> names) {
    const testsupport::TempDir dir;
    meshprobe::write(mesh, dir.path() + "/" + path, row.format, options);
    std::string files;
    for (const char* name : names) files += testsupport::readFile(dir.path() + "/" + name);
    return files;
  };
  if (row.format == Format::TetGen)
    return filesOf("mesh.ele", {"mesh.node", "mesh.ele", "mesh.face"});
  if (row.format == Format::Xdmf) return filesOf("mesh.xdmf", {"mesh.xdmf", "mesh.h5"});
  std::ostringstream out;
  meshprobe::write(mesh, out, row.format, options);
  return out.str();
}

class ParallelWriterTest : public ::testing::TestWithParam<ThreadCase> {
 protected:
  void TearDown() override { meshprobe::setThreadCount(0); }
};

TEST_P(ParallelWriterTest, WritesTheBytesOfOneThreadAtEveryThreadCount) {
  const ThreadCase& row = GetParam();
  std::vector<const Mesh*> meshes{&box()};
  if (row.mixedKinds) meshes.push_back(&mixed());
  for (const Mesh* mesh : meshes) {
    // Sections of several chunks each.
    ASSERT_GT(mesh->nodeCount(), 2 * meshprobe::kRowGrain);
    ASSERT_GT(mesh->elements.size(), 2 * meshprobe::kRowGrain);
    const std::string serial = written(*mesh, row, 1);
    for (const int threads : kThreadCounts) {
      const std::string parallel = written(*mesh, row, threads);
      EXPECT_TRUE(parallel == serial)
          << threads << " threads, " << (mesh == &box() ? "box" : "mixed kinds") << ": "
          << difference(serial, parallel);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ParallelWriterTest,
    ::testing::Values(
        ThreadCase{"Aneu", Format::Aneu, {}, false, false},
        ThreadCase{"Neu", Format::Neu, {}, false, false},
        ThreadCase{"TetGen", Format::TetGen, {}, false, false},
        ThreadCase{"Msh41", Format::Msh, msh("4.1", false), true, true},
        ThreadCase{"Msh41Binary", Format::Msh, msh("4.1", true), true, true},
        ThreadCase{"Msh22", Format::Msh, msh("2.2", false), true, true},
        ThreadCase{"Msh22Binary", Format::Msh, msh("2.2", true), true, true},
        ThreadCase{"VtuBase64", Format::Vtu, vtu(Encoding::Base64), true, true},
        ThreadCase{"VtuCompressed", Format::Vtu, vtu(Encoding::Compressed), true, true},
        ThreadCase{"VtuAscii", Format::Vtu, vtu(Encoding::Ascii), true, true},
        ThreadCase{"VtuElementsAlone", Format::Vtu, vtu(Encoding::Base64, false), true, false},
        ThreadCase{"Vtk", Format::Vtk, binary(false), true, false},
        ThreadCase{"VtkBinary", Format::Vtk, binary(true), true, false},
        ThreadCase{"Xdmf", Format::Xdmf, {}, false, false},
        ThreadCase{"XdmfCompressed", Format::Xdmf, compressed(), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
