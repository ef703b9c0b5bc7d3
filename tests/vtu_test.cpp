// VTK XML UnstructuredGrid output: the arrays of a small mesh as VTK wants them (points without
// the placeholder node, VTK's node order, cell data for both kinds of cells), and the same bytes
// in every encoding. Input: what the writer writes reads back unchanged; files in every layout
// VTK writes (ASCII, inline base64, appended raw and base64, compressed or not, 32- and 64-bit
// headers, either byte order, narrow types) read as the same mesh; malformed ones are refused
// with their position.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "TestSupport.h"
#include "formats/FormatModules.h"
#include "formats/vtu/Base64.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/MeshIO.h"

namespace {

using testsupport::operator<<;  // cases print by name

using meshprobe::WriteOptions;
using Encoding = meshprobe::WriteOptions::VtuEncoding;

// Runs the writer into memory, so the tests can search its text without a file. With boundary
// false the file holds the elements alone.
std::string vtu(const meshprobe::Mesh& mesh, Encoding encoding, bool boundary = true) {
  WriteOptions options;
  options.vtuEncoding = encoding;
  options.boundary = boundary;
  std::ostringstream out;
  meshprobe::writeVtu(mesh, out, options);
  return out.str();
}

// The text of the data array `name`, without its surrounding white space (found by search, not
// by a regular expression, which takes minutes over megabytes).
std::string arrayText(const std::string& file, const std::string& name) {
  // The closing quote is part of the search, so a longer name that starts the same does not match.
  // A failure comes back as "missing" and not as an exception, so that the comparison prints it.
  const std::size_t attribute = file.find("Name=\"" + name + "\"");
  if (attribute == std::string::npos) return "missing";
  const std::size_t begin = file.find('>', attribute);
  const std::size_t end = file.find("</DataArray>", begin);
  if (begin == std::string::npos || end == std::string::npos) return "missing";
  const std::size_t first = file.find_first_not_of(" \n\r\t", begin + 1);
  const std::size_t last = file.find_last_not_of(" \n\r\t", end - 1);
  // In an array of nothing but white space the forward search stops at the "<" of the closing tag,
  // so first equals end. Without this test, last would lie in front of first and the length would
  // wrap round.
  if (first == std::string::npos || first >= end) return "";
  return file.substr(first, last + 1 - first);
}

// Works without the library's own base64 code, so the writer is not checked against itself.
// Characters outside the alphabet are skipped, "=" included, and bits too few for a byte are
// dropped: "AQ==" gives the values 0 and 16, twelve bits, of which the first eight make the byte
// 1.
std::string decodeBase64(const std::string& text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t value = kAlphabet.find(c);
    if (value == std::string::npos) continue;
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return bytes;
}

// The index counts units of 8 bytes. memcpy is used because the bytes need not be aligned for a
// 64-bit load; the value is taken in the machine's byte order, and the caller must make sure that
// 8 * (index + 1) bytes are there.
std::uint64_t word(const std::string& bytes, std::size_t index) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes.data() + 8 * index, 8);
  return value;
}

// The array's bytes: the header (8 bytes) and the data are encoded one after the other, as
// VTK's own writer does, so each part decodes on its own.
std::string plainBytes(const std::string& text) {
  // Eight bytes make 12 characters with one "=" at the end. Decoded in one go with the data, the 2
  // bits left over before that "=" would stay in the decoder and shift the bytes that follow.
  const std::string header = decodeBase64(text.substr(0, 12));
  return decodeBase64(text.substr(12)).substr(0, word(header, 0));
}

// Undoes the compressed form: a header of 64-bit words (block count, size of a full block, one
// word not used here, then the packed size of each block) and after it the zlib blocks back to
// back. No blocks give an empty result.
std::string compressedBytes(const std::string& text) {
  const std::string first = decodeBase64(text.substr(0, 16));  // the first two words
  // Sixteen characters decode to 12 bytes, enough for the block count in word 0. The eight zero
  // bytes keep the read inside the string when the array's text is shorter than that.
  const std::uint64_t blocks = word(first + std::string(8, '\0'), 0);
  // The header is 3 + blocks words long, and base64 turns every started group of 3 bytes into 4
  // characters. One block makes 32 bytes, (32 + 2) / 3 = 11 groups and so 44 characters; the data
  // starts right behind them.
  const std::size_t headerChars = (8 * (3 + blocks) + 2) / 3 * 4;
  const std::string header = decodeBase64(text.substr(0, headerChars));
  const std::string data = decodeBase64(text.substr(headerChars));
  std::string bytes;
  std::size_t at = 0;
  for (std::uint64_t b = 0; b < blocks; ++b) {
    const std::uint64_t size = word(header, 3 + b);
    // The buffer has the size of a full block, and uncompress sets length to what it really made.
    // A shorter last block therefore needs no special case.
    std::string block(word(header, 1), '\0');
    uLongf length = static_cast<uLongf>(block.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(&block[0]), &length,
                         reinterpret_cast<const Bytef*>(data.data() + at), size),
              Z_OK);
    bytes += block.substr(0, length);
    at += size;
  }
  return bytes;
}

// Two tetrahedra and six triangles make 2 * 4 + 6 * 3 = 26 connectivity entries, broken after 12
// on a line. An offset is the end of its cell, so the last one is 26. Material and border run over
// all eight cells, with 0 where the other array holds the id.
TEST(VtuWriter, WritesTheArraysVtkReads) {
  const std::string file = vtu(testsupport::twoTetrahedra(false), Encoding::Ascii);
  EXPECT_NE(file.find("NumberOfPoints=\"5\" NumberOfCells=\"8\""), std::string::npos);
  EXPECT_EQ(arrayText(file, "connectivity"),
            "0 1 2 3 4 2 1 3 0 2 1 0\n1 3 0 3 2 4 1 2 4 3 1 4\n2 3");
  EXPECT_EQ(arrayText(file, "offsets"), "4 8 11 14 17 20 23 26");
  EXPECT_EQ(arrayText(file, "types"), "10 10 5 5 5 5 5 5");
  EXPECT_EQ(arrayText(file, "material"), "1 2 0 0 0 0 0 0");
  EXPECT_EQ(arrayText(file, "border"), "0 0 3 3 3 7 7 7");
  EXPECT_EQ(arrayText(file, "summit"), "1 1 1 1 1");
  // These 30 characters are the first point. It is node 1 of the mesh, which shows that the
  // placeholder in front of it was left out.
  EXPECT_EQ(arrayText(file, "Points").substr(0, 30), "0.1 0.3333333333333333 -2e-300");
}

// VTK's 10-node tetrahedron has its midpoints on (0,1), (1,2), (0,2), (0,3), (1,3), (2,3).
TEST(VtuWriter, PutsQuadraticNodesInVtkOrder) {
  const meshprobe::Mesh mesh = testsupport::twoTetrahedra(true);
  const std::string file = vtu(mesh, Encoding::Ascii, false);
  const auto e = mesh.elements[0];
  std::ostringstream expected;
  // The list gives, for each VTK position, the position in the mesh's record: VTK's sixth node,
  // the midpoint of (1,2), stands at 7 there. Ids lose 1 because node 0 is the placeholder and VTK
  // counts points from 0.
  for (const int k : {0, 1, 2, 3, 4, 7, 5, 6, 8, 9}) expected << e[k] - 1 << ' ';
  EXPECT_EQ(arrayText(file, "connectivity").substr(0, expected.str().size()), expected.str());
  EXPECT_EQ(arrayText(file, "types"), "24 24");
}

// Many tetrahedra over random nodes: arrays of many pieces and chunks of base64 and zlib blocks.
meshprobe::Mesh manyTetrahedra() {
  std::mt19937 random(18);
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  std::uniform_int_distribution<std::int32_t> node(1, 30000);
  meshprobe::Mesh mesh;
  // The coordinates go behind those of the placeholder that a new mesh already has. That gives
  // 30001 nodes, the length that summits gets in the next line.
  for (int k = 0; k < 3 * 30000; ++k) mesh.coordinates.push_back(coordinate(random));
  mesh.summits.assign(30001, 0);
  for (int e = 0; e < 4 * 25000; ++e) mesh.elements.mutableIds().push_back(node(random));
  mesh.elements.setRecords(25000);
  mesh.materials.assign(25000, 3);
  // With an empty boundary the border array is still expected in the file, filled with 0 for the
  // tetrahedra.
  mesh.boundary = meshprobe::IdTable(3);
  return mesh;
}

// The values of an ASCII array.
template <typename T>
std::vector<T> asciiValues(const std::string& text) {
  std::istringstream in(text);
  std::vector<T> values;
  // Reading stops at the end or at the first text that is no number, and the shorter result then
  // fails the comparison. A one-byte type would be read as characters, so the types array cannot
  // be checked this way.
  for (T value; in >> value;) values.push_back(value);
  return values;
}

template <typename T>
std::string bytesOf(const std::vector<T>& values) {
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

// The mesh is given as a function, so it is built inside the test that needs it.
struct EncodingCase {
  const char* name;
  meshprobe::Mesh (*mesh)();
};

class VtuEncodings : public testing::TestWithParam<EncodingCase> {};

TEST_P(VtuEncodings, HoldTheSameBytes) {
  const meshprobe::Mesh mesh = GetParam().mesh();
  const std::string plain = vtu(mesh, Encoding::Base64);
  const std::string compressed = vtu(mesh, Encoding::Compressed);
  const std::string ascii = vtu(mesh, Encoding::Ascii);
  EXPECT_NE(compressed.find("compressor=\"vtkZLibDataCompressor\""), std::string::npos);
  for (const char* name : {"Points", "connectivity", "offsets", "types", "material", "border"}) {
    const std::string bytes = plainBytes(arrayText(plain, name));
    // Two empty arrays would agree in the next check, so emptiness is ruled out first.
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(compressedBytes(arrayText(compressed, name)), bytes) << name;
  }
  // The first three coordinates belong to the placeholder, which the file leaves out.
  std::vector<double> points(mesh.coordinates.begin() + 3, mesh.coordinates.end());
  EXPECT_EQ(plainBytes(arrayText(plain, "Points")), bytesOf(points));
  EXPECT_EQ(asciiValues<double>(arrayText(ascii, "Points")), points);
  // Every point index and offset of these meshes fits 32 bits: Int32, in every encoding.
  for (const char* name : {"connectivity", "offsets"}) {
    for (const std::string* file : {&plain, &compressed, &ascii})
      EXPECT_NE(file->find("<DataArray type=\"Int32\" Name=\"" + std::string(name) + "\""),
                std::string::npos)
          << name;
    EXPECT_EQ(plainBytes(arrayText(plain, name)),
              bytesOf(asciiValues<std::int32_t>(arrayText(ascii, name))))
        << name;
  }
}

meshprobe::Mesh twoQuadraticTetrahedra() {
  return testsupport::twoTetrahedra(true);
}

INSTANTIATE_TEST_SUITE_P(Meshes, VtuEncodings,
                         testing::Values(EncodingCase{"TwoQuadraticTetrahedra",
                                                      twoQuadraticTetrahedra},
                                         EncodingCase{"ManyTetrahedra", manyTetrahedra}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VtuWriter, RefusesRecordsThatAreNoTetrahedra) {
  meshprobe::Mesh mesh = testsupport::twoTetrahedra(false);
  // The new table has no records and a width of 5, while the two material ids of the fixture stay.
  // The exception has to come before the first byte goes out, which the empty stream shows.
  mesh.elements = meshprobe::IdTable(5);
  std::ostringstream out;
  EXPECT_THROW(meshprobe::writeVtu(mesh, out, {}), std::invalid_argument);
  EXPECT_TRUE(out.str().empty());
}

}  // namespace

namespace {

using meshprobe::Mesh;

struct RoundTrip {
  const char* name;
  Encoding encoding;
  bool quadratic;
};

class VtuRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(VtuRoundTrip, KeepsEveryTable) {
  const Mesh mesh = testsupport::twoTetrahedra(GetParam().quadratic);
  const testsupport::TempDir dir;
  const std::string path = dir.write("mesh.vtu", vtu(mesh, GetParam().encoding));
  const Mesh read = meshprobe::read(path);
  testsupport::expectSameTables(mesh, read);
  EXPECT_TRUE(read.skippedCells.empty());
  // Without the boundary cells the elements come back, and no boundary.
  const Mesh elementsOnly =
      meshprobe::readVtu(dir.write("elements.vtu", vtu(mesh, GetParam().encoding, false)), {});
  EXPECT_EQ(elementsOnly.elements.ids(), mesh.elements.ids());
  EXPECT_EQ(elementsOnly.materials, mesh.materials);
  EXPECT_TRUE(elementsOnly.boundary.empty());
}

INSTANTIATE_TEST_SUITE_P(Encodings, VtuRoundTrip,
                         testing::Values(RoundTrip{"Ascii", Encoding::Ascii, false},
                                         RoundTrip{"Base64", Encoding::Base64, false},
                                         RoundTrip{"Compressed", Encoding::Compressed, false},
                                         RoundTrip{"AsciiQuadratic", Encoding::Ascii, true},
                                         RoundTrip{"Base64Quadratic", Encoding::Base64, true},
                                         RoundTrip{"CompressedQuadratic", Encoding::Compressed,
                                                   true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where and how a hand-made file holds its arrays: every layout that VTK's writer makes, and one
// that other writers make (header and data in one base64 run).
enum class Placement { Ascii, Inline, AppendedRaw, AppendedBase64 };

// One way to lay out the same mesh. A headerBytes of 8 means UInt64 headers, another value UInt32.
// oneBase64Run matters for the two base64 placements alone, and in ASCII the byte order, header
// width and compression change nothing but the attributes of the VTKFile tag.
struct Layout {
  const char* name;
  Placement placement;
  int headerBytes;
  bool bigEndian;
  bool compressed;
  bool oneBase64Run;
  bool narrowTypes;  // Float32 points, Int32 connectivity and offsets
};

// Two tetrahedra of materials 7 and 8, two triangles of borders 3 and 4 and a line, which takes
// its group from the material array where no group array is; coordinates that Float32 holds
// exactly.
const std::vector<double> kPoints{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5, 0.5, 0.25};
const std::vector<std::int64_t> kConnectivity{0, 1, 2, 3, 4, 2, 1, 3, 0, 2, 1, 0, 1, 4, 3, 2};
const std::vector<std::int64_t> kOffsets{4, 8, 11, 13, 16};
const std::vector<std::int64_t> kTypes{10, 10, 5, 3, 5};
const std::vector<std::int64_t> kMaterials{7, 8, 0, 5, 0};
const std::vector<std::int64_t> kBorders{0, 0, 3, 0, 4};

// The file's indices plus 1, because node 0 is the placeholder: the tetrahedron 4 2 1 3 becomes 5
// 3 2 4. Summits starts with a 0 for the placeholder. The line is left out here and checked by the
// test itself.
Mesh expectedMesh() {
  Mesh mesh;
  mesh.coordinates.insert(mesh.coordinates.end(), kPoints.begin(), kPoints.end());
  for (const std::int32_t id : {1, 2, 3, 4, 5, 3, 2, 4}) mesh.elements.mutableIds().push_back(id);
  mesh.elements.setRecords(2);
  mesh.materials = {7, 8};
  for (const std::int32_t id : {1, 3, 2, 5, 4, 3}) mesh.boundary.mutableIds().push_back(id);
  mesh.boundary.setRecords(2);
  mesh.borders = {3, 4};
  mesh.summits = {0, 1, 1, 1, 1, 1};
  return mesh;
}

// Builds one file as text. The arrays are made first, since for appended placements array()
// returns a tag and adds the data to appended_, which file() writes after the grid. That store is
// not emptied, so a builder is good for one call of file().
class VtuBuilder {
 public:
  explicit VtuBuilder(const Layout& layout) : layout_(layout) {}

  std::string file() {
    const bool narrow = layout_.narrowTypes;
    std::string body;
    body += "    <Piece NumberOfPoints=\"5\" NumberOfCells=\"5\">\n      <CellData>\n";
    body += array("material", "Int32", 1, values<std::int32_t>(kMaterials), kMaterials);
    body += array("border", "Int32", 1, values<std::int32_t>(kBorders), kBorders);
    body += "      </CellData>\n      <Points>\n";
    body += narrow ? array("Points", "Float32", 3, values<float>(kPoints), kPoints)
                   : array("Points", "Float64", 3, values<double>(kPoints), kPoints);
    body += "      </Points>\n      <Cells>\n";
    body +=
        narrow
            ? array("connectivity", "Int32", 1, values<std::int32_t>(kConnectivity), kConnectivity)
            : array("connectivity", "Int64", 1, values<std::int64_t>(kConnectivity), kConnectivity);
    body += narrow ? array("offsets", "Int32", 1, values<std::int32_t>(kOffsets), kOffsets)
                   : array("offsets", "Int64", 1, values<std::int64_t>(kOffsets), kOffsets);
    body += array("types", "UInt8", 1, values<std::uint8_t>(kTypes), kTypes);
    body += "      </Cells>\n    </Piece>\n";
    std::string text = "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n";
    text += "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"";
    text += layout_.bigEndian ? "BigEndian" : "LittleEndian";
    text += "\" header_type=\"";
    text += layout_.headerBytes == 8 ? "UInt64" : "UInt32";
    text += layout_.compressed ? "\" compressor=\"vtkZLibDataCompressor\">\n" : "\">\n";
    text += "  <UnstructuredGrid>\n" + body + "  </UnstructuredGrid>\n";
    if (appended()) {
      text += "  <AppendedData encoding=\"";
      text += layout_.placement == Placement::AppendedRaw ? "raw" : "base64";
      // Offsets count from the character behind the underscore, so nothing may come between it and
      // the data.
      text += "\">\n   _" + appended_ + "\n  </AppendedData>\n";
    }
    return text + "</VTKFile>\n";
  }

 private:
  bool appended() const {
    return layout_.placement == Placement::AppendedRaw ||
           layout_.placement == Placement::AppendedBase64;
  }

  // The cast to the stored type comes before the bytes are taken, so narrow files get real Float32
  // and Int32 values.
  template <typename T, typename Source>
  std::string values(const std::vector<Source>& source) const {
    std::string bytes;
    for (const Source value : source) bytes += word(static_cast<T>(value));
    return bytes;
  }

  // Big-endian data is made by turning round the machine's own bytes, so the byte orders named in
  // the file hold on a little-endian machine.
  template <typename T>
  std::string word(T value) const {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof value);
    if (layout_.bigEndian) std::reverse(raw, raw + sizeof raw);
    return std::string(raw, sizeof raw);
  }

  std::string header(std::uint64_t value) const {
    return layout_.headerBytes == 8 ? word(value) : word(static_cast<std::uint32_t>(value));
  }

  // The header and the data of a binary array: its byte count, or the blocks of 16 bytes that
  // the compressed form has (a last one shorter), their sizes in front.
  std::pair<std::string, std::string> binaryParts(const std::string& bytes) const {
    if (!layout_.compressed) return {header(bytes.size()), bytes};
    constexpr std::size_t kBlock = 16;
    // Rounded up, so a partly filled block counts. Fifteen Float64 values are 120 bytes: 8 blocks,
    // with 120 % 16 = 8 bytes in the last. Sixteen Int64 indices are 128 bytes, also 8 blocks, and
    // the remainder 0 in the header then goes with a full last block.
    const std::size_t blocks = (bytes.size() + kBlock - 1) / kBlock;
    std::string head = header(blocks) + header(kBlock) + header(bytes.size() % kBlock);
    std::string data;
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::string block = bytes.substr(b * kBlock, kBlock);
      // compressBound gives the room that compress can need at worst. On return size is the real
      // packed length, which goes into the header and cuts off the rest.
      std::string packed(compressBound(block.size()), '\0');
      uLongf size = packed.size();
      compress(reinterpret_cast<Bytef*>(&packed[0]), &size,
               reinterpret_cast<const Bytef*>(block.data()), block.size());
      head += header(size);
      data += packed.substr(0, size);
    }
    return {head, data};
  }

  std::string base64(const std::pair<std::string, std::string>& parts) const {
    std::string text;
    // Encoded apart, a header whose length is no multiple of 3 leaves "=" in the middle of the
    // text: 4 bytes become 8 characters that end in two of them. In one run padding can come at
    // the very end alone, so a reader has to cope with both forms.
    if (layout_.oneBase64Run) {
      meshprobe::appendBase64(text, parts.first + parts.second);
    } else {
      meshprobe::appendBase64(text, parts.first);
      meshprobe::appendBase64(text, parts.second);
    }
    return text;
  }

  template <typename T>
  std::string array(const char* name, const char* type, int components, const std::string& bytes,
                    const std::vector<T>& plain) {
    std::string text = "        <DataArray type=\"" + std::string(type) + "\" Name=\"" + name +
                       "\" NumberOfComponents=\"" + std::to_string(components) + "\" format=\"";
    switch (layout_.placement) {
      case Placement::Ascii: {
        text += "ascii\">\n         ";
        for (const T value : plain) text += " " + std::to_string(value);
        return text + "\n        </DataArray>\n";
      }
      case Placement::Inline:
        return text + "binary\">\n          " + base64(binaryParts(bytes)) +
               "\n        </DataArray>\n";
      case Placement::AppendedRaw:
      case Placement::AppendedBase64: {
        // The offset is the length of the store before this array is added, so it must be taken
        // ahead of the append. It counts characters for base64 and bytes for raw data.
        text += "appended\" offset=\"" + std::to_string(appended_.size()) + "\"/>\n";
        const auto parts = binaryParts(bytes);
        appended_ += layout_.placement == Placement::AppendedRaw ? parts.first + parts.second
                                                                 : base64(parts);
        return text;
      }
    }
    return text;
  }

  Layout layout_;
  std::string appended_;
};

class VtuLayouts : public testing::TestWithParam<Layout> {};

TEST_P(VtuLayouts, ReadAsTheSameMesh) {
  const testsupport::TempDir dir;
  const std::string path = dir.write("mesh.vtu", VtuBuilder(GetParam()).file());
  const Mesh read = meshprobe::readVtu(path, {});
  testsupport::expectSameTables(expectedMesh(), read);
  // The file has no array for groups, so the line takes its 5 from the material array, and that 5
  // must not turn up among the materials.
  EXPECT_EQ(read.lines.ids(), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(read.lineGroups, std::vector<std::int32_t>{5});
  EXPECT_TRUE(read.skippedCells.empty());
}

// The four flags are byte order, compression, one base64 run and narrow types. InlineOneRun is the
// one case with header and data in a single run; the last case puts big-endian data, compression,
// narrow types and appended base64 together.
INSTANTIATE_TEST_SUITE_P(
    Layouts, VtuLayouts,
    testing::Values(
        Layout{"Ascii", Placement::Ascii, 8, false, false, false, false},
        Layout{"AsciiNarrow", Placement::Ascii, 4, false, false, false, true},
        Layout{"Inline64", Placement::Inline, 8, false, false, false, false},
        Layout{"Inline32", Placement::Inline, 4, false, false, false, false},
        Layout{"InlineOneRun", Placement::Inline, 4, false, false, true, false},
        Layout{"InlineBigEndian", Placement::Inline, 8, true, false, false, true},
        Layout{"InlineCompressed", Placement::Inline, 8, false, true, false, false},
        Layout{"InlineCompressed32", Placement::Inline, 4, false, true, false, true},
        Layout{"AppendedRaw", Placement::AppendedRaw, 8, false, false, false, false},
        Layout{"AppendedRaw32", Placement::AppendedRaw, 4, false, false, false, true},
        Layout{"AppendedRawBigEndian", Placement::AppendedRaw, 4, true, false, false, false},
        Layout{"AppendedRawCompressed", Placement::AppendedRaw, 4, false, true, false, false},
        Layout{"AppendedBase64", Placement::AppendedBase64, 8, false, false, false, false},
        Layout{"AppendedBase64Compressed", Placement::AppendedBase64, 4, true, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A small ASCII file, with `cells` in place of its cell arrays and `data` of its cell data.
std::string asciiFile(const std::string& cells, const std::string& data = "",
                      const std::string& points = "0 0 0 1 0 0 0 1 0 0 0 1", int cellCount = 1) {
  return "<VTKFile type=\"UnstructuredGrid\">\n<UnstructuredGrid>\n"
         "<Piece NumberOfPoints=\"4\" NumberOfCells=\"" +
         std::to_string(cellCount) +
         "\">\n<Points>\n<DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">\n" +
         points + "\n</DataArray>\n</Points>\n<CellData>\n" + data + "</CellData>\n<Cells>\n" +
         cells + "</Cells>\n</Piece>\n</UnstructuredGrid>\n</VTKFile>\n";
}

std::string asciiArray(const std::string& name, const std::string& values,
                       const std::string& type = "Int64") {
  return "<DataArray type=\"" + type + "\" Name=\"" + name + "\" format=\"ascii\">\n" + values +
         "\n</DataArray>\n";
}

std::string oneTetrahedron(const std::string& connectivity = "0 1 2 3",
                           const std::string& offsets = "4", const std::string& types = "10") {
  return asciiArray("connectivity", connectivity) + asciiArray("offsets", offsets) +
         asciiArray("types", types, "UInt8");
}

TEST(VtuReader, TakesTheIdsFromTheArraysItIsTold) {
  const testsupport::TempDir dir;
  const std::string path = dir.write(
      "meshio.vtu", asciiFile(oneTetrahedron(), asciiArray("gmsh:physical", "12", "Int32") +
                                                    asciiArray("material", "5", "Float64")));
  EXPECT_EQ(meshprobe::readVtu(path, {}).materials, std::vector<std::int32_t>{5});
  meshprobe::ReadOptions options;
  options.materialArray = "gmsh:physical";
  EXPECT_EQ(meshprobe::readVtu(path, options).materials, std::vector<std::int32_t>{12});
  options.materialArray = "medit:ref";
  try {
    meshprobe::readVtu(path, options);
    FAIL() << "read without an error";
  } catch (const MeshFormatError& error) {
    EXPECT_EQ(std::string(error.what()),
              path +
                  ":3:1: expected a cell data array named \"medit:ref\" (the file has "
                  "\"gmsh:physical\", \"material\"), found no such array");
  }
}

// Both pieces number their points from 0, so the indices of the second move up by the 4 points of
// the first: 0 1 2 3 becomes 5 6 7 8. The 9 nodes are twice 4 and the placeholder. Single quotes
// and pieces without cell data are read as well.
TEST(VtuReader, ReadsEveryPieceIntoOneMesh) {
  const std::string piece =
      "<Piece NumberOfPoints=\"4\" NumberOfCells=\"1\"><Points><DataArray type=\"Float32\" "
      "NumberOfComponents=\"3\" format=\"ascii\">0 0 0 1 0 0 0 1 0 0 0 1</DataArray></Points>"
      "<Cells>" +
      oneTetrahedron() + "</Cells></Piece>";
  const testsupport::TempDir dir;
  const Mesh mesh = meshprobe::readVtu(
      dir.write("pieces.vtu", "<VTKFile type='UnstructuredGrid'><UnstructuredGrid>" + piece +
                                  piece + "</UnstructuredGrid></VTKFile>"),
      {});
  EXPECT_EQ(mesh.nodeCount(), 9u);
  EXPECT_EQ(mesh.elements.ids(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// The message begins at the colon in front of the line number. The path is put before it when the
// test runs, because the directory is not known earlier.
struct Malformed {
  const char* name;
  std::string content;
  const char* message;
};

class VtuMalformed : public testing::TestWithParam<Malformed> {};

TEST_P(VtuMalformed, IsRefusedWithItsPosition) {
  const testsupport::TempDir dir;
  const std::string path = dir.write("bad.vtu", GetParam().content);
  try {
    meshprobe::readVtu(path, {});
    FAIL() << "read without an error";
  } catch (const MeshFormatError& error) {
    EXPECT_EQ(std::string(error.what()), path + GetParam().message);
  }
}

std::string withBinaryOffsets(const std::string& base64) {
  return asciiFile(asciiArray("connectivity", "0 1 2 3") +
                   "<DataArray type=\"Int64\" Name=\"offsets\" format=\"binary\">" + base64 +
                   "</DataArray>\n" + asciiArray("types", "10", "UInt8"));
}

std::string base64Of(const std::string& bytes) {
  std::string text;
  meshprobe::appendBase64(text, bytes);
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VtuMalformed,
    testing::Values(
        Malformed{"PolyData", "<VTKFile type=\"PolyData\">",
                  ":1:15: expected a VTKFile of type \"UnstructuredGrid\", found \"PolyData\""},
        Malformed{"UnprintableByteInAType", "<VTKFile type=\"Poly\x7f\">",
                  ":1:15: expected a VTKFile of type \"UnstructuredGrid\", found \"Poly\\x7f\""},
        Malformed{"UnprintableByteForAName", "<VTKFile type=\"UnstructuredGrid\" \x01=\"1\">",
                  ":1:34: expected an attribute name or \">\", found \"\\x01=\"1\">\""},
        Malformed{"NoVtkFile", "<?xml version=\"1.0\"?>\n<Grid/>",
                  ":2:1: expected <VTKFile>, found <Grid>"},
        Malformed{"Lz4", "<VTKFile type=\"UnstructuredGrid\" compressor=\"vtkLZ4DataCompressor\">",
                  ":1:45: expected no compressor or \"vtkZLibDataCompressor\", found "
                  "\"vtkLZ4DataCompressor\""},
        Malformed{"UnclosedPiece",
                  "<VTKFile type=\"UnstructuredGrid\"><UnstructuredGrid>"
                  "<Piece NumberOfPoints=\"0\" NumberOfCells=\"0\"></UnstructuredGrid>",
                  ":1:96: expected </Piece>, found </UnstructuredGrid>"},
        Malformed{"NegativeCount",
                  "<VTKFile type=\"UnstructuredGrid\"><UnstructuredGrid>"
                  "<Piece NumberOfPoints=\"-4\" NumberOfCells=\"0\">",
                  ":1:74: expected a whole number of 0 or more for NumberOfPoints, found \"-4\""},
        Malformed{"TooFewValues", asciiFile(oneTetrahedron("0 1 2")),
                  ":14:1: expected an integer as value 3 of the array \"connectivity\", found the "
                  "end of the array"},
        Malformed{"TooManyValues", asciiFile(oneTetrahedron("0 1 2 3 4")),
                  ":13:9: expected 4 values in the array \"connectivity\", found more: \"4\""},
        Malformed{"RealConnectivity", asciiFile(oneTetrahedron("0 1 2.5 3")),
                  ":13:5: expected an integer as value 2 of the array \"connectivity\", found "
                  "\"2.5 3\""},
        Malformed{"PointOutOfRange", asciiFile(oneTetrahedron("0 1 2 4")),
                  ":12:1: expected a point index from 0 to 3 at entry 3, found 4"},
        Malformed{"TetrahedronOfThree", asciiFile(oneTetrahedron("0 1 2", "3")),
                  ":15:1: expected 4 points for the tetrahedron of cell 0, found 3"},
        Malformed{"UnknownType", asciiFile(oneTetrahedron("0 1 2 3", "4", "99")),
                  ":18:1: expected a cell type that VTK defines for cell 0, found 99"},
        Malformed{
            "FallingOffsets",
            asciiFile(oneTetrahedron("0 1 2", "4 3", "10 10"), "", "0 0 0 1 0 0 0 1 0 0 0 1", 2),
            ":15:1: expected offsets that do not fall (cell 1 ends at 3), found a start at 4"},
        Malformed{"NotANumber", asciiFile(oneTetrahedron(), "", "0 0 0 1 0 0 0 1 0 0 0 nan"),
                  ":5:1: expected a finite coordinate (value 11 of the points), found nan"},
        Malformed{"BadBase64", withBinaryOffsets("CAAA*AAA"),
                  ":15:60: expected base64 data of the array \"offsets\", found \"*\""},
        Malformed{"ByteCountBeyondTheData",
                  withBinaryOffsets(base64Of(std::string("\xff\0\0\0", 4))),
                  ":15:1: expected a byte count of the array \"offsets\" that the file holds, "
                  "found 255"},
        Malformed{"WrongByteCount",
                  withBinaryOffsets(base64Of(std::string("\x04\0\0\0", 4)) +
                                    base64Of(std::string("\x04\0\0\0", 4))),
                  ":15:1: expected 1 value in the array \"offsets\" (8 bytes each), found 4 "
                  "bytes"},
        Malformed{"AppendedWithoutData",
                  asciiFile("<DataArray type=\"Int64\" Name=\"connectivity\" format=\"appended\" "
                            "offset=\"0\"/>" +
                            asciiArray("offsets", "4") + asciiArray("types", "10", "UInt8")),
                  ":12:1: expected an <AppendedData> element for the appended array, found none "
                  "in the file"}),
    [](const auto& info) { return std::string(info.param.name); });

// Compressed blocks that claim more than zlib can make of their bytes are refused before any
// room is made for them.
TEST(VtuReader, RefusesCompressedBlocksThatClaimTooMuch) {
  // Four little-endian 32-bit words: 1 block, a block size of 0x40000000, which is 1073741824, a
  // last size of 0 and a packed size of 8. The eight data bytes are no zlib stream, so the
  // expected message shows that the sizes were compared before unpacking.
  const std::string header = std::string("\x01\0\0\0", 4) + std::string("\0\0\0\x40", 4) +
                             std::string("\0\0\0\0", 4) + std::string("\x08\0\0\0", 4);
  const std::string file =
      "<VTKFile type=\"UnstructuredGrid\" compressor=\"vtkZLibDataCompressor\">"
      "<UnstructuredGrid><Piece NumberOfPoints=\"4\" NumberOfCells=\"0\"><Points>"
      "<DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"binary\">" +
      base64Of(header) + base64Of("12345678") +
      "</DataArray></Points></Piece></UnstructuredGrid></VTKFile>";
  const testsupport::TempDir dir;
  const std::string path = dir.write("bomb.vtu", file);
  try {
    meshprobe::readVtu(path, {});
    FAIL() << "read without an error";
  } catch (const MeshFormatError& error) {
    EXPECT_NE(std::string(error.what())
                  .find("expected a block that zlib could have made of 8 "
                        "bytes in the array \"Points\", found one of 1073741824"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
