// Legacy VTK (DATASET UNSTRUCTURED_GRID): what the writer writes the reader reads back unchanged,
// ASCII and BINARY; files as VTK 9 and meshio write them (5.1's offsets and connectivity,
// METADATA, FIELD data, SCALARS with a lookup table, big-endian binary) read as the format says;
// malformed ones are refused with their position.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "MeshFixtures.h"
#include "TestSupport.h"
#include "formats/FormatModules.h"
#include "meshprobe/Exceptions.h"

namespace {

using testsupport::operator<<;  // cases print by name

using meshprobe::Mesh;
using testsupport::Bytes;

// One way of writing the mesh: `binary` picks the encoding of the values, `quadratic` goes to the
// fixture that builds the mesh. The four combinations are listed where the suite is instantiated.
struct RoundTrip {
  const char* name;
  bool binary;
  bool quadratic;
};

class VtkRoundTrip : public testing::TestWithParam<RoundTrip> {};

// Returns the file as a string, so a test can either compare its text directly or put it on disk
// for the reader. Options other than `binary` and `boundary` keep their defaults.
std::string legacy(const Mesh& mesh, bool binary, bool boundary = true) {
  meshprobe::WriteOptions options;
  options.binary = binary;
  options.boundary = boundary;
  std::ostringstream out;
  meshprobe::writeVtk(mesh, out, options);
  return out.str();
}

// The mesh goes through a real file, because `readVtk` takes a path, and comes back with default
// read options. The second file is written without boundary elements: elements and materials must
// survive that unchanged, and the reader must not invent a boundary.
TEST_P(VtkRoundTrip, KeepsEveryTable) {
  const Mesh mesh = testsupport::twoTetrahedra(GetParam().quadratic);
  const testsupport::TempDir dir;
  const Mesh read = meshprobe::readVtk(dir.write("mesh.vtk", legacy(mesh, GetParam().binary)), {});
  testsupport::expectSameTables(mesh, read);
  EXPECT_TRUE(read.skippedCells.empty());
  const Mesh elementsOnly =
      meshprobe::readVtk(dir.write("elements.vtk", legacy(mesh, GetParam().binary, false)), {});
  EXPECT_EQ(elementsOnly.elements.ids(), mesh.elements.ids());
  EXPECT_EQ(elementsOnly.materials, mesh.materials);
  EXPECT_TRUE(elementsOnly.boundary.empty());
}

INSTANTIATE_TEST_SUITE_P(Encodings, VtkRoundTrip,
                         testing::Values(RoundTrip{"Ascii", false, false},
                                         RoundTrip{"Binary", true, false},
                                         RoundTrip{"AsciiQuadratic", false, true},
                                         RoundTrip{"BinaryQuadratic", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The text is compared in pieces. The header must match exactly up to POINTS; the later sections
// are searched for, so what stands between them is not pinned down here.
TEST(VtkWriter, WritesVersion42AsEveryReaderTakesIt) {
  const std::string text = legacy(testsupport::twoTetrahedra(false), false);
  EXPECT_EQ(text.substr(0, text.find("POINTS")),
            "# vtk DataFile Version 4.2\nmeshprobe mesh\nASCII\nDATASET UNSTRUCTURED_GRID\n");
  // The second number counts every integer of the list, each cell's leading point count included:
  // 2 tetrahedra of 1 + 4 and 6 triangles of 1 + 3 make 10 + 24 = 34. Point indices start at 0,
  // while the mesh's node ids start at 1.
  EXPECT_NE(text.find("CELLS 8 34\n4 0 1 2 3\n4 4 2 1 3\n3 0 2 1\n"), std::string::npos);
  EXPECT_NE(text.find("CELL_TYPES 8\n10\n10\n5\n"), std::string::npos);
  // Both arrays span all 8 cells, elements first. An array holds 0 for cells of the other kind:
  // `material` for the 6 triangles, `border` for the 2 tetrahedra.
  EXPECT_NE(text.find("CELL_DATA 8\nFIELD FieldData 2\nmaterial 1 8 int\n1 2 0 0 0 0 0 0\n"
                      "border 1 8 int\n0 0 3 3 3 7 7 7\n"),
            std::string::npos);
}

// A tetrahedron of material 7 and a triangle of border 3, a line and a polygon of one point
// beside them: the line is kept, the polygon skipped.
struct Written {
  const char* name;
  std::string content;
};

// The tables are filled by hand, without the reader, so they can serve as the expected side. Ids
// are one more than the VTK point indices: the cell "4 0 1 2 3" becomes 1 2 3 4.
Mesh expectedMesh() {
  Mesh mesh;
  for (const double value : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0})
    mesh.coordinates.push_back(value);
  for (const std::int32_t id : {1, 2, 3, 4}) mesh.elements.mutableIds().push_back(id);
  // Ids are pushed straight into the table's storage, so the number of records is set separately:
  // four ids, one tetrahedron.
  mesh.elements.setRecords(1);
  mesh.materials = {7};
  for (const std::int32_t id : {1, 2, 3}) mesh.boundary.mutableIds().push_back(id);
  mesh.boundary.setRecords(1);
  mesh.borders = {3};
  // Indexed by node id, hence five entries for four nodes with entry 0 unused. Nodes 1, 2 and 3
  // carry the boundary triangle and are marked; node 4 is not.
  mesh.summits = {0, 1, 1, 1, 0};
  return mesh;
}

// The line break falls after the third point, so values have to be read as a stream and not one
// point to a line. The string takes three lines, which the positions in the malformed cases count
// on.
const char* const kPoints = "POINTS 4 float\n0 0 0 1 0 0 0 1 0\n0 0 1\n";

// As VTK 9's vtkUnstructuredGridWriter writes it: METADATA behind arrays, cell data as a FIELD.
const std::string kVtk51 = std::string("# vtk DataFile Version 5.1\nvtk output\nASCII\n") +
                           "DATASET UNSTRUCTURED_GRID\n" + kPoints +
                           "METADATA\nINFORMATION 1\nNAME L2_NORM_RANGE LOCATION vtkDataArray\n"
                           "DATA 2 0 1.73205 \n\n"
                           "CELLS 5 10\nOFFSETS vtktypeint64\n0 4 7 9 10\n"
                           "CONNECTIVITY vtktypeint64\n0 1 2 3 0 1 2 0 3 3\n"
                           "CELL_TYPES 4\n10\n5\n3\n7\n\n"
                           "CELL_DATA 4\nFIELD FieldData 2\nmaterial 1 4 int\n7 0 0 0 \n"
                           "border 1 4 double\n0 3 0 0\nMETADATA\nINFORMATION 0\n\n";

// The cell list of versions before 5.0; ids as SCALARS with a lookup table, and point data.
const std::string kVtk20 = std::string("# vtk DataFile Version 2.0\ntitle\nascii\n") +
                           "DATASET UNSTRUCTURED_GRID\n" + kPoints +
                           "CELLS 4 14\n4 0 1 2 3\n3 0 1 2\n2 0 3\n1 3\n"
                           "CELL_TYPES 4\n10 5 3 7\n"
                           "POINT_DATA 4\nVECTORS velocity float\n0 0 0 1 1 1 2 2 2 3 3 3\n"
                           "CELL_DATA 4\nSCALARS material int 1\nLOOKUP_TABLE default\n7 0 0 0\n"
                           "SCALARS border%20id int\nLOOKUP_TABLE default\n0 3 0 0\n";

// As meshio writes BINARY 5.1: big-endian values behind each keyword line, a line end after.
std::string binary51() {
  Bytes bytes(true);
  bytes.text("# vtk DataFile Version 5.1\nwritten by meshio\nBINARY\nDATASET UNSTRUCTURED_GRID\n");
  bytes.text("POINTS 4 double\n");
  for (const double value : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0})
    bytes.f64(value);
  bytes.text("\nCELLS 5 10\nOFFSETS vtktypeint64\n");
  // One offset more than there are cells: cell i owns the ids from offset i up to offset i + 1,
  // giving 4, 3, 2 and 1 points. The last offset, 10, is the length of the connectivity.
  for (const std::uint64_t offset : {0, 4, 7, 9, 10}) bytes.u64(offset);
  bytes.text("\nCONNECTIVITY vtktypeint64\n");
  for (const std::uint64_t id : {0, 1, 2, 3, 0, 1, 2, 0, 3, 3}) bytes.u64(id);
  bytes.text("\nCELL_TYPES 4\n");
  for (const std::int32_t type : {10, 5, 3, 7}) bytes.i32(type);
  bytes.text("\nCELL_DATA 4\nFIELD FieldData 2\nmaterial 1 4 int\n");
  for (const std::int32_t id : {7, 0, 0, 0}) bytes.i32(id);
  bytes.text("\nborder 1 4 int\n");
  for (const std::int32_t id : {0, 3, 0, 0}) bytes.i32(id);
  return bytes.text("\n").str();
}

class VtkWritten : public testing::TestWithParam<Written> {};

TEST_P(VtkWritten, ReadsAsTheSameMesh) {
  const testsupport::TempDir dir;
  meshprobe::ReadOptions options;
  // Named by its escaped name in the 2.0 file, by its own in the others.
  if (std::string(GetParam().name) == "Version20") options.borderArray = "border id";
  const Mesh read = meshprobe::readVtk(dir.write("mesh.vtk", GetParam().content), options);
  testsupport::expectSameTables(expectedMesh(), read);
  // The line cell "0 3", shifted to node ids. Its entry is 0 in both arrays, and so is its group.
  EXPECT_EQ(read.lines.ids(), (std::vector<std::int32_t>{1, 4}));
  EXPECT_EQ(read.lineGroups, std::vector<std::int32_t>{0});
  EXPECT_EQ(read.skippedCells, (std::map<std::string, std::int64_t>{{"polygon", 1}}));
}

// The names do more than label the output: the test body compares against "Version20" to set
// `borderArray`, so renaming that case means changing both places.
INSTANTIATE_TEST_SUITE_P(Files, VtkWritten,
                         testing::Values(Written{"Version51", kVtk51}, Written{"Version20", kVtk20},
                                         Written{"Binary51", binary51()}),
                         [](const auto& info) { return std::string(info.param.name); });

// `message` is the text expected after the file's path, beginning with ":line:column:" or, for
// truncated binary data, ": byte N:". The path itself differs with the temporary directory and is
// put in front by the test.
struct Malformed {
  const char* name;
  std::string content;
  const char* message;
};

class VtkMalformed : public testing::TestWithParam<Malformed> {};

TEST_P(VtkMalformed, IsRefusedWithItsPosition) {
  const testsupport::TempDir dir;
  const std::string path = dir.write("bad.vtk", GetParam().content);
  meshprobe::ReadOptions options;
  // The only cell array in this case's file is "gmsh:physical", so asking for "material" by name
  // leads to the refusal.
  if (std::string(GetParam().name) == "NoMaterialArray") options.materialArray = "material";
  try {
    meshprobe::readVtk(path, options);
    FAIL() << "read without an error";
  } catch (const MeshFormatError& error) {
    EXPECT_EQ(std::string(error.what()), path + GetParam().message);
  }
}

const std::string kHeader = "# vtk DataFile Version 4.2\nt\nASCII\nDATASET UNSTRUCTURED_GRID\n";

std::string truncatedBinary() {
  const std::string whole = binary51();
  // The CONNECTIVITY line takes 26 of the 40 bytes, leaving 14 of the 80 bytes of values: one
  // whole id and part of the second. The values begin at byte 290, counted from 0, which is the
  // position the message gives.
  return whole.substr(0, whole.find("CONNECTIVITY") + 40);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VtkMalformed,
    testing::Values(
        Malformed{"NotVtk", "4 3\n0 0 0\n",
                  ":1:1: expected \"# vtk DataFile Version\", found \"4 3\""},
        Malformed{"Version6", "# vtk DataFile Version 6.0\nt\nASCII\n",
                  ":1:24: expected a legacy VTK version from 1.0 to 5.1, found \"6.0\""},
        Malformed{"NeitherAsciiNorBinary", "# vtk DataFile Version 4.2\nt\nTEXT\n",
                  ":3:1: expected ASCII or BINARY, found \"TEXT\""},
        Malformed{"UnprintableBytesInAWord", "# vtk DataFile Version 4.2\nt\nAS\x01\xc3\xa9\n",
                  ":3:1: expected ASCII or BINARY, found \"AS\\x01\\xc3\\xa9\""},
        Malformed{"PolyData", "# vtk DataFile Version 4.2\nt\nASCII\nDATASET POLYDATA\n",
                  ":4:9: expected DATASET UNSTRUCTURED_GRID, found \"POLYDATA\""},
        Malformed{"UnknownSection", kHeader + kPoints + "CELLZ 1 5\n",
                  ":8:1: expected a section of an unstructured grid (POINTS, CELLS, CELL_TYPES, "
                  "CELL_DATA, ...), found \"CELLZ\""},
        Malformed{"CellBeyondTheList", kHeader + kPoints + "CELLS 1 5\n5 0 1 2 3\n",
                  ":8:1: expected a number of points of cell 0 that the cell list holds, found 5"},
        Malformed{"TooFewTypes", kHeader + kPoints + "CELLS 1 5\n4 0 1 2 3\nCELL_TYPES 0\n",
                  ":10:1: expected CELL_TYPES for the 1 cells, found 0"},
        Malformed{"PointOutOfRange", kHeader + kPoints + "CELLS 1 5\n4 0 1 2 4\nCELL_TYPES 1\n10\n",
                  ":8:1: expected a point index from 0 to 3 at entry 3, found 4"},
        Malformed{"MissingValue", kHeader + "POINTS 2 double\n0 0 0 1 0\n",
                  ":7:1: expected value 5 of points, found end of file"},
        Malformed{"NoMaterialArray",
                  kHeader + kPoints +
                      "CELLS 1 5\n4 0 1 2 3\nCELL_TYPES 1\n10\nCELL_DATA 1\n"
                      "SCALARS gmsh:physical int\nLOOKUP_TABLE default\n7\n",
                  ":12:1: expected a cell data array named \"material\" (the file has "
                  "\"gmsh:physical\"), found no such array"},
        Malformed{"TruncatedBinary", truncatedBinary(),
                  ": byte 290: expected 10 connectivity values of 8 bytes, found the end of the "
                  "file first"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
