// VTK XML UnstructuredGrid output: the arrays of a small mesh as VTK wants them (points without
// the placeholder node, VTK's node order, cell data for both kinds of cells), and the same bytes
// in every encoding.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "MeshFixtures.h"
#include "formats/FormatModules.h"

namespace {

using meshprobe::WriteOptions;
using Encoding = meshprobe::WriteOptions::VtuEncoding;

std::string vtu(const meshprobe::Mesh& mesh, Encoding encoding, bool boundary = true) {
  WriteOptions options;
  options.vtuEncoding = encoding;
  options.boundary = boundary;
  std::ostringstream out;
  meshprobe::writeVtu(mesh, out, options);
  return out.str();
}

// The text of the data array `name`, without its surrounding white space.
std::string arrayText(const std::string& file, const std::string& name) {
  const std::regex pattern("Name=\"" + name + "\"[^>]*>\\s*([^<]*?)\\s*</DataArray>");
  std::smatch match;
  if (!std::regex_search(file, match, pattern)) return "missing";
  return match[1];
}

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

std::uint64_t word(const std::string& bytes, std::size_t index) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes.data() + 8 * index, 8);
  return value;
}

// The array's bytes: the header (8 bytes) and the data are encoded one after the other, as
// VTK's own writer does, so each part decodes on its own.
std::string plainBytes(const std::string& text) {
  const std::string header = decodeBase64(text.substr(0, 12));
  return decodeBase64(text.substr(12)).substr(0, word(header, 0));
}

std::string compressedBytes(const std::string& text) {
  const std::string first = decodeBase64(text.substr(0, 16));  // the first two words
  const std::uint64_t blocks = word(first + std::string(8, '\0'), 0);
  const std::size_t headerChars = (8 * (3 + blocks) + 2) / 3 * 4;
  const std::string header = decodeBase64(text.substr(0, headerChars));
  const std::string data = decodeBase64(text.substr(headerChars));
  std::string bytes;
  std::size_t at = 0;
  for (std::uint64_t b = 0; b < blocks; ++b) {
    const std::uint64_t size = word(header, 3 + b);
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
  EXPECT_EQ(arrayText(file, "Points").substr(0, 30), "0.1 0.3333333333333333 -2e-300");
}

// VTK's 10-node tetrahedron has its midpoints on (0,1), (1,2), (0,2), (0,3), (1,3), (2,3).
TEST(VtuWriter, PutsQuadraticNodesInVtkOrder) {
  const meshprobe::Mesh mesh = testsupport::twoTetrahedra(true);
  const std::string file = vtu(mesh, Encoding::Ascii, false);
  const auto e = mesh.elements[0];
  std::ostringstream expected;
  for (const int k : {0, 1, 2, 3, 4, 7, 5, 6, 8, 9}) expected << e[k] - 1 << ' ';
  EXPECT_EQ(arrayText(file, "connectivity").substr(0, expected.str().size()), expected.str());
  EXPECT_EQ(arrayText(file, "types"), "24 24");
}

TEST(VtuWriter, EncodesTheSameBytesInEveryEncoding) {
  const meshprobe::Mesh mesh = testsupport::twoTetrahedra(true);
  const std::string plain = vtu(mesh, Encoding::Base64);
  const std::string compressed = vtu(mesh, Encoding::Compressed);
  EXPECT_NE(compressed.find("compressor=\"vtkZLibDataCompressor\""), std::string::npos);
  for (const char* name : {"Points", "connectivity", "offsets", "types", "material", "border"}) {
    const std::string bytes = plainBytes(arrayText(plain, name));
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(compressedBytes(arrayText(compressed, name)), bytes) << name;
  }
  std::vector<double> points(mesh.coordinates.begin() + 3, mesh.coordinates.end());
  EXPECT_EQ(plainBytes(arrayText(plain, "Points")),
            std::string(reinterpret_cast<const char*>(points.data()), points.size() * 8));
}

TEST(VtuWriter, RefusesRecordsThatAreNoTetrahedra) {
  meshprobe::Mesh mesh = testsupport::twoTetrahedra(false);
  mesh.elements = meshprobe::IdTable(5);
  std::ostringstream out;
  EXPECT_THROW(meshprobe::writeVtu(mesh, out, {}), std::invalid_argument);
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
