// XDMF with its HDF5 file: what we write reads back unchanged, in every variant; the chunks of a
// compressed dataset are the bytes that HDF5's own filters store, and no object carries a time;
// tags that list the elements in another order or only some of them are matched by corners;
// malformed files are refused at the element that is wrong; the pair is replaced whole or not at
// all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "TestSupport.h"
#include "ThreadCount.h"
#include "formats/FormatModules.h"
#include "formats/xdmf/Hdf5File.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/MeshIO.h"

namespace {

using testsupport::operator<<;  // cases print by name

using meshprobe::Mesh;
using meshprobe::WriteOptions;
namespace hdf5 = meshprobe::hdf5;

// The mesh is held as a function, not as a value, so it is built when its test runs and not while
// gtest registers the cases.
struct RoundTripCase {
  const char* name;
  std::function<Mesh()> mesh;
  bool compress;
};

// The markup characters in the first name can only come back if the writer escapes them and the
// reader undoes it. The two names have different dimensions and tags, so a swapped or merged entry
// shows up in the comparison.
Mesh withPhysicalNames() {
  Mesh mesh = testsupport::twoTetrahedra(false);
  mesh.physicalNames = {{3, 1, "steel & <glass>"}, {2, 7, "outer wall"}};
  return mesh;
}

// An empty boundary still has a width: IdTable(6) keeps the six nodes of a quadratic triangle with
// no rows. The borders must be cleared along with it, and the summits are set to one zero per
// node, so that no table refers to triangles that are gone.
Mesh withoutBoundary() {
  Mesh mesh = testsupport::twoTetrahedra(true);
  mesh.boundary = meshprobe::IdTable(6);
  mesh.borders.clear();
  mesh.summits.assign(mesh.nodeCount(), 0);
  return mesh;
}

class XdmfRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(XdmfRoundTrip, KeepsEveryTable) {
  const Mesh mesh = GetParam().mesh();
  const testsupport::TempDir dir;
  WriteOptions options;
  options.compress = GetParam().compress;
  // No format is given here, unlike in the refusal tests below, which name Format::Xdmf. The
  // default options differ only in the compress flag of the case.
  meshprobe::write(mesh, dir.path() + "/mesh.xdmf", std::nullopt, options);
  // The pair and the lock file of the set they are written as: no temporary file is left.
  EXPECT_EQ(testsupport::entriesOf(dir.path()),
            (std::vector<std::string>{".mesh.xdmf.lock", "mesh.h5", "mesh.xdmf"}));
  const Mesh back = meshprobe::read(dir.path() + "/mesh.xdmf");
  testsupport::expectSameTables(mesh, back);
  // This has to be an ASSERT: the loop below indexes the names read back with the count of the
  // names written, and a shorter list would be read past its end.
  ASSERT_EQ(back.physicalNames.size(), mesh.physicalNames.size());
  for (std::size_t i = 0; i < mesh.physicalNames.size(); ++i) {
    EXPECT_EQ(back.physicalNames[i].dimension, mesh.physicalNames[i].dimension);
    EXPECT_EQ(back.physicalNames[i].tag, mesh.physicalNames[i].tag);
    EXPECT_EQ(back.physicalNames[i].name, mesh.physicalNames[i].name);
  }
}

// gtest builds the test names from the last argument, so each name must be unique and made of
// letters, digits and underscores. NoBoundaryElements asks for compression on purpose: it sends a
// table without rows down the compressed path.
INSTANTIATE_TEST_SUITE_P(
    Xdmf, XdmfRoundTrip,
    testing::Values(
        RoundTripCase{"Linear", [] { return testsupport::twoTetrahedra(false); }, false},
        RoundTripCase{"Quadratic", [] { return testsupport::twoTetrahedra(true); }, false},
        RoundTripCase{"LinearCompressed", [] { return testsupport::twoTetrahedra(false); }, true},
        RoundTripCase{"QuadraticCompressed", [] { return testsupport::twoTetrahedra(true); }, true},
        RoundTripCase{"PhysicalNames", withPhysicalNames, false},
        RoundTripCase{"NoBoundaryElements", withoutBoundary, true}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// NEU's boundary records repeat their triangle's first node as a fourth: the file holds the
// triangles.
TEST(Xdmf, NeuBoundaryRecordsAreWrittenAsTheirTriangles) {
  // The same mesh is kept twice: `triangles` is what the file should hold, and `neu` differs from
  // it only in the width of its boundary table.
  const Mesh triangles = testsupport::twoTetrahedra(false);
  Mesh neu = triangles;
  neu.boundary = meshprobe::IdTable(4);
  for (std::size_t r = 0; r < triangles.boundary.size(); ++r) {
    const auto ids = triangles.boundary[r];
    // A triangle a b c becomes the record a b c a, so the table has four columns but still names
    // only three different nodes.
    const std::int32_t record[] = {ids[0], ids[1], ids[2], ids[0]};
    neu.boundary.append(record, 4);
  }
  const testsupport::TempDir dir;
  meshprobe::write(neu, dir.path() + "/mesh.xdmf");
  // The comparison is with the three-column mesh and not with the one that was written: this is
  // the one round trip here that does not return the table it was given.
  testsupport::expectSameTables(triangles, meshprobe::read(dir.path() + "/mesh.xdmf"));
}

TEST(Xdmf, CompressedDatasetsAreChunkedAndPlainOnesContiguous) {
  const testsupport::TempDir dir;
  const Mesh mesh = testsupport::twoTetrahedra(false);
  WriteOptions compressed;
  compressed.compress = true;
  meshprobe::write(mesh, dir.path() + "/plain.xdmf");
  meshprobe::write(mesh, dir.path() + "/packed.xdmf", std::nullopt, compressed);
  for (const auto& [name, layout] :
       {std::pair{"plain.h5", H5D_CONTIGUOUS}, {"packed.h5", H5D_CHUNKED}}) {
    // HDF5 reports failure through a negative identifier, which is why the check is against 0. The
    // handle is closed at the end of each pass, after everything that was opened through it.
    const hid_t file = H5Fopen((dir.path() + "/" + name).c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    const hid_t dataset = H5Dopen2(file, "/Mesh/mesh/topology", H5P_DEFAULT);
    // This call returns a new property list that belongs to the caller, so it needs its own
    // H5Pclose besides the closing of the dataset.
    const hid_t properties = H5Dget_create_plist(dataset);
    // The topology has just two rows of four nodes, so the packed file shows that even a tiny
    // table is stored in chunks when compression is asked for.
    EXPECT_EQ(H5Pget_layout(properties), layout) << name;
    H5Pclose(properties);
    H5Dclose(dataset);
    H5Fclose(file);
  }
}

// A dataset for the comparison of our chunks with HDF5's: `rows` x `columns` values (columns 0:
// one-dimensional), of doubles or of 32-bit integers, that count up (which deflate shrinks) or
// are random bits (which it cannot).
struct ChunkCase {
  const char* name;
  std::size_t rows;
  std::size_t columns;
  bool doubles;
  bool random;
};

// Returns the table as raw bytes in row order, so that one comparison and one fill serve both
// types. Zero columns count as one: 600000 rows with columns 0 give 600000 integers, or 2400000
// bytes.
std::vector<unsigned char> valuesOf(const ChunkCase& row) {
  const std::size_t count = row.rows * std::max<std::size_t>(1, row.columns);
  std::vector<unsigned char> bytes(count * (row.doubles ? sizeof(double) : sizeof(std::int32_t)));
  // The fixed seed gives the same bytes on each call, so a failing random case can be repeated.
  std::mt19937_64 random(7);
  for (std::size_t k = 0; k < count; ++k) {
    if (row.doubles) {
      double value = 0.25 * static_cast<double>(k);
      if (row.random) {
        // All 64 bits are random, so the value can be a NaN, which is not equal to itself. That
        // does no harm because the tests compare stored bytes and never the numbers.
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
      }
      std::memcpy(bytes.data() + k * sizeof value, &value, sizeof value);
    } else {
      // The counting values stay below 65521: k = 10000 gives 70000 % 65521 = 4479. Their two
      // upper bytes are therefore zero, and the shuffle filter gathers those zeros into long runs
      // for deflate. The random branch keeps the low 32 bits of a 64-bit number.
      const auto value =
          static_cast<std::int32_t>(row.random ? random() : (k % 1000003) * 7 % 65521);
      std::memcpy(bytes.data() + k * sizeof value, &value, sizeof value);
    }
  }
  return bytes;
}

// Every chunk of the dataset `name` of an HDF5 file: its offset, the mask of the filters that
// were skipped, and its bytes as stored.
struct StoredChunk {
  // Two entries are kept for every dataset. With a one-dimensional one HDF5 fills in the first
  // only, and the second stays 0, so the comparison still holds.
  std::vector<hsize_t> offset;
  // Bit k is set when filter k of the pipeline was not applied to this chunk. HDF5 does this for
  // deflate when the result would be no smaller, so the mask is needed to make sense of the bytes.
  unsigned mask;
  std::vector<unsigned char> bytes;
  bool operator==(const StoredChunk& other) const {
    return offset == other.offset && mask == other.mask && bytes == other.bytes;
  }
};

// Lists the chunks by index and reads each one without undoing its filters, so two files can be
// compared as stored. The checks are EXPECT and not ASSERT because gtest allows ASSERT only in
// functions that return void.
std::vector<StoredChunk> storedChunks(const std::string& path, const char* name) {
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  EXPECT_GE(file, 0) << path;
  const hid_t dataset = H5Dopen2(file, name, H5P_DEFAULT);
  const hid_t space = H5Dget_space(dataset);
  hsize_t count = 0;
  EXPECT_GE(H5Dget_num_chunks(dataset, space, &count), 0);
  std::vector<StoredChunk> chunks;
  for (hsize_t k = 0; k < count; ++k) {
    StoredChunk chunk{std::vector<hsize_t>(2), 0, {}};
    haddr_t address = 0;
    hsize_t size = 0;
    EXPECT_GE(
        H5Dget_chunk_info(dataset, space, k, chunk.offset.data(), &chunk.mask, &address, &size), 0);
    // The size comes from the chunk's entry in the file and is the size after filtering. It
    // differs from chunk to chunk, so the buffer must be fitted before each read.
    chunk.bytes.resize(size);
    std::uint32_t mask = 0;
    // H5Dread_chunk hands over the bytes as they lie in the file, where H5Dread would decompress
    // them. It also returns the filter mask, which the call above has already put into the chunk.
    EXPECT_GE(H5Dread_chunk(dataset, H5P_DEFAULT, chunk.offset.data(), &mask, chunk.bytes.data()),
              0);
    chunks.push_back(chunk);
  }
  H5Sclose(space);
  H5Dclose(dataset);
  H5Fclose(file);
  return chunks;
}

// The dataset as HDF5 itself writes it, through its shuffle and deflate filters, with the chunk
// and level of the dataset `name` of the file at `like`.
void writeThroughHdf5(const std::string& path, const std::string& like, const ChunkCase& row,
                      const std::vector<unsigned char>& values) {
  // The file at `like` must already be closed by its writer, since only its finished creation
  // properties are of use here. Its values are not read.
  const hid_t source = H5Fopen(like.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  const hid_t sourceSet = H5Dopen2(source, "/data", H5P_DEFAULT);
  // The creation properties carry the chunk shape, the filters and their level. Creating the new
  // dataset with the same list leaves just one difference between the two files: who ran the
  // filters.
  const hid_t properties = H5Dget_create_plist(sourceSet);
  const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  const hsize_t dims[2] = {row.rows, std::max<std::size_t>(1, row.columns)};
  // Without maximum dimensions the dataset has a fixed size, and HDF5 refuses a chunk larger than
  // a fixed dimension. The case of five rows therefore only works if our writer chose a chunk of
  // at most five rows. With rank 1 the second entry of `dims` is ignored.
  const hid_t space = H5Screate_simple(row.columns == 0 ? 1 : 2, dims, nullptr);
  const hid_t type = row.doubles ? H5T_IEEE_F64LE : H5T_STD_I32LE;
  const hid_t dataset =
      H5Dcreate2(file, "/data", type, space, H5P_DEFAULT, properties, H5P_DEFAULT);
  // The memory type is the machine's own and the type in the file is little-endian, so HDF5
  // converts where they differ, before its filters run.
  EXPECT_GE(H5Dwrite(dataset, row.doubles ? H5T_NATIVE_DOUBLE : H5T_NATIVE_INT32, H5S_ALL, H5S_ALL,
                     H5P_DEFAULT, values.data()),
            0);
  H5Dclose(dataset);
  H5Sclose(space);
  H5Fclose(file);
  H5Pclose(properties);
  H5Dclose(sourceSet);
  H5Fclose(source);
}

class XdmfChunks : public testing::TestWithParam<ChunkCase> {};

// Any HDF5 reader reads our chunks because they are HDF5's own: stored from the table as it
// stands and through a fill, at one thread and at several, each chunk has the bytes, the place
// and the filter mask that HDF5's filters give it, edge chunks and data that deflate cannot
// shrink included.
TEST_P(XdmfChunks, AreTheChunksOfHdf5sOwnFilters) {
  const ChunkCase& row = GetParam();
  const std::vector<unsigned char> values = valuesOf(row);
  const testsupport::TempDir dir;
  // Each thread count is combined with both ways of handing over the values, which makes four
  // files per case, all written to the same path and each compared before the next replaces it.
  for (const int threads : {1, 3}) {
    const testsupport::ThreadCount count(threads);
    for (const bool stored : {true, false}) {
      const std::string ours = dir.path() + "/ours.h5";
      hdf5::File file = hdf5::File::create(ours, "ours.h5");
      // The bytes of one row, from which the fill finds its place: 100000 rows of 3 doubles are
      // 2400000 bytes, or 24 a row.
      const std::size_t rowBytes = values.size() / std::max<std::size_t>(1, row.rows);
      // The writer asks for a range of rows and this copies them from the table: with 24 bytes a
      // row, first 2 and count 3 copy 72 bytes from offset 48. It captures by reference, so
      // `values` and `rowBytes` must outlive the writing.
      const auto fill = [&](hdf5::Rows rows, void* out) {
        std::memcpy(out, values.data() + rows.first * rowBytes, rows.count * rowBytes);
      };
      if (row.doubles) {
        const auto* table = reinterpret_cast<const double*>(values.data());
        // Values takes either a pointer to the finished table with an empty fill, or a null
        // pointer with a fill that produces the rows. Both must lead to the same chunks.
        file.writeDoubles(
            "/data", row.rows, row.columns, true,
            stored ? hdf5::Values<double>{table, {}} : hdf5::Values<double>{nullptr, fill});
      } else {
        const auto* table = reinterpret_cast<const std::int32_t*>(values.data());
        file.writeIntegers("/data", row.rows, row.columns, true,
                           stored ? hdf5::Values<std::int32_t>{table, {}}
                                  : hdf5::Values<std::int32_t>{nullptr, fill});
      }
      // The file has to be closed before the next two calls, which open it again through HDF5 to
      // copy its properties and to read its chunks.
      file.close();
      writeThroughHdf5(dir.path() + "/hdf5.h5", ours, row, values);
      const std::vector<StoredChunk> expected = storedChunks(dir.path() + "/hdf5.h5", "/data");
      // Without this check two empty lists would compare equal and the test would pass without
      // having seen a chunk.
      ASSERT_FALSE(expected.empty());
      EXPECT_TRUE(storedChunks(ours, "/data") == expected)
          << threads << " threads, " << (stored ? "stored" : "filled");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Xdmf, XdmfChunks,
    testing::Values(ChunkCase{"CoordinatesWithAnEdgeChunk", 100000, 3, true, false},
                    ChunkCase{"TetrahedraWithAnEdgeChunk", 70000, 4, false, false},
                    ChunkCase{"QuadraticTetrahedra", 30000, 10, false, false},
                    ChunkCase{"OneDimensionalTags", 600000, 0, false, false},
                    ChunkCase{"RandomDoublesThatDeflateCannotShrink", 50000, 3, true, true},
                    ChunkCase{"RandomIntegers", 70000, 4, false, true},
                    ChunkCase{"FewerRowsThanAChunk", 5, 3, true, false}),
    [](const testing::TestParamInfo<ChunkCase>& info) { return info.param.name; });

// Every object of an HDF5 file, by name, with the times HDF5 keeps for it.
std::vector<std::pair<std::string, H5O_info_t>> objectsOf(const std::string& path) {
  // Collects the objects through a C callback. The lambda may capture nothing, so the vector
  // travels through the void pointer that HDF5 passes along.
  std::vector<std::pair<std::string, H5O_info_t>> objects;
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  EXPECT_GE(file, 0) << path;
  H5Ovisit2(
      file, H5_INDEX_NAME, H5_ITER_INC,
      [](hid_t, const char* name, const H5O_info_t* info, void* found) -> herr_t {
        static_cast<std::vector<std::pair<std::string, H5O_info_t>>*>(found)->emplace_back(name,
                                                                                           *info);
        // Zero tells HDF5 to go on with the next object; a positive value would end the visit
        // early and shorten the list.
        return 0;
      },
      &objects, H5O_INFO_TIME);
  H5Fclose(file);
  return objects;
}

// HDF5 stamps an object with the times it was made and changed unless told not to; ours carry
// none, so that the same mesh makes the same file whenever it is written.
TEST(Xdmf, NoObjectOfTheFileCarriesATime) {
  const testsupport::TempDir dir;
  // Both layouts are tried, since contiguous and chunked datasets are created with different
  // properties and each must have its times turned off.
  for (const bool compress : {false, true}) {
    WriteOptions options;
    options.compress = compress;
    meshprobe::write(testsupport::twoTetrahedra(false), dir.path() + "/mesh.xdmf", std::nullopt,
                     options);
    const auto objects = objectsOf(dir.path() + "/mesh.h5");
    // The root, /Mesh, /Mesh/mesh, /MeshTags, its two groups and the five datasets.
    EXPECT_EQ(objects.size(), 11u);
    for (const auto& [name, info] : objects) {
      EXPECT_EQ(info.ctime, 0) << name;
      EXPECT_EQ(info.mtime, 0) << name;
      EXPECT_EQ(info.atime, 0) << name;
      EXPECT_EQ(info.btime, 0) << name;
    }
  }
}

// A mesh of two elements whose tags' grid lists them in `entities` (rows of corner indices,
// as in the file) with `tags`, written to a file of its own that the XDMF names.
std::string withMaterialsGrid(const testsupport::TempDir& dir,
                              const std::vector<std::int32_t>& entities,
                              const std::vector<std::int32_t>& tags) {
  // Starts from a valid pair and redirects only the materials grid to the new data file, so the
  // mesh itself is still read from mesh.h5. `entities` must hold four corners for each tag.
  meshprobe::write(testsupport::twoTetrahedra(false), dir.path() + "/mesh.xdmf");
  hdf5::File file = hdf5::File::create(dir.path() + "/tags.h5", "tags.h5");
  file.writeIntegers("/entities", tags.size(), 4, false, {entities.data(), {}});
  file.writeIntegers("/tags", tags.size(), 0, false, {tags.data(), {}});
  file.close();
  std::string text = testsupport::readFile(dir.path() + "/mesh.xdmf");
  // Everything is searched from here on, because the grid of the mesh has attributes with the same
  // text and must stay as it is.
  const std::size_t grid = text.find("<Grid Name=\"materials\"");
  const std::string rows = std::to_string(tags.size());
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"Dimensions=\"2 4\"", "Dimensions=\"" + rows + " 4\""},
        {"NumberOfElements=\"2\"", "NumberOfElements=\"" + rows + "\""},
        {"mesh.h5:/Mesh/mesh/topology", "tags.h5:/entities"},
        {"Dimensions=\"2\"", "Dimensions=\"" + rows + "\""},
        {"mesh.h5:/MeshTags/materials/values", "tags.h5:/tags"}}) {
    // Each piece is looked for afresh and only its first occurrence is changed. The closing quote
    // in Dimensions="2" keeps it from matching Dimensions="2 4", so the tags and the topology are
    // told apart.
    const std::size_t at = text.find(from, grid);
    EXPECT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  return dir.write("mesh.xdmf", text);
}

TEST(Xdmf, MaterialsInAnotherOrderAreMatchedByCorners) {
  const testsupport::TempDir dir;
  // The second element (nodes 5 3 2 4, rows 4 2 1 3) first, its corners turned.
  const Mesh mesh = meshprobe::read(withMaterialsGrid(dir, {2, 1, 3, 4, 3, 0, 2, 1}, {20, 10}));
  // The row 2 1 3 4 has the corners 1 2 3 4 of the second element, which gets 20, and 3 0 2 1 has
  // the corners 0 1 2 3 of the first, which gets 10. Matching by position would have given 20, 10.
  EXPECT_EQ(mesh.materials, (std::vector<std::int32_t>{10, 20}));
}

TEST(Xdmf, ElementsThatNoTagNamesHaveMaterialZero) {
  const testsupport::TempDir dir;
  const Mesh mesh = meshprobe::read(withMaterialsGrid(dir, {4, 2, 1, 3}, {-5}));
  // The single row names the second element, so the first gets 0. The negative tag shows that the
  // sign survives.
  EXPECT_EQ(mesh.materials, (std::vector<std::int32_t>{0, -5}));
}

TEST(Xdmf, TagsOfTetrahedraThatAreNoElementsAreRefused) {
  const testsupport::TempDir dir;
  // Rows 0 to 4 all exist in the geometry, so the range check passes. The refusal comes from the
  // matching: the elements have the corners 0 1 2 3 and 1 2 3 4, and neither is 0 1 2 4.
  const std::string path = withMaterialsGrid(dir, {0, 1, 2, 4}, {1});
  EXPECT_THROW(meshprobe::read(path), MeshFormatError);
}

struct Malformed {
  const char* name;
  // Replacing each occurrence keeps start and end tags in step: the root renamed in both places is
  // still well-formed XML, so the reader gets as far as the check of the name.
  std::string from;  // a piece of the file we write, wherever it stands
  std::string to;    // what it becomes
  std::string message;
};

class XdmfMalformed : public testing::TestWithParam<Malformed> {};

TEST_P(XdmfMalformed, IsRefusedWithItsPosition) {
  const testsupport::TempDir dir;
  meshprobe::write(testsupport::twoTetrahedra(true), dir.path() + "/mesh.xdmf");
  std::string text = testsupport::readFile(dir.path() + "/mesh.xdmf");
  // A piece that the writer no longer produces is reported here, and not as a file that was read
  // without an error.
  ASSERT_NE(text.find(GetParam().from), std::string::npos);
  // The search goes on behind the replacement. This matters when the new text contains the old:
  // "</Xdmf>" becomes "</Xdmf>x", and searching from the same place again would never end.
  for (std::size_t at = 0; (at = text.find(GetParam().from, at)) != std::string::npos;
       at += GetParam().to.size())
    text.replace(at, GetParam().from.size(), GetParam().to);
  const std::string path = dir.write("mesh.xdmf", text);
  try {
    meshprobe::read(path);
    FAIL() << "no error";
  } catch (const MeshFormatError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
        << error.what();
    EXPECT_GT(error.line(), 0) << error.what();
  }
}

// Some cases depend on details. Replacing Tetrahedron leaves the suffix, so the message names
// Hexahedron_10. Dimensions of 21 by 2 hold the same 42 values as 14 by 3, so only the check of
// the columns can refuse them. The literal with \x01 is split because D is a hexadecimal digit and
// would be taken into the escape.
INSTANTIATE_TEST_SUITE_P(
    Xdmf, XdmfMalformed,
    testing::Values(
        Malformed{"UnclosedElement", "</Domain>", "", "expected the end tag </Domain>"},
        Malformed{"EndTagOfAnother", "</Topology>", "</Geometry>",
                  "expected the end tag </Topology>"},
        Malformed{"UnquotedAttribute", "GridType=\"Uniform\"", "GridType=Uniform",
                  "expected a quoted value of attribute GridType"},
        Malformed{"UnknownEntity", "Name=\"mesh\"", "Name=\"&nbsp;\"", "expected &amp;"},
        Malformed{"TextAfterTheRoot", "</Xdmf>", "</Xdmf>x", "after its root element"},
        Malformed{"RootOfAnotherName", "Xdmf", "Xmdf", "expected the root element <Xdmf>"},
        Malformed{"NoDomain", "Domain>", "Domains>", "expected a <Domain> in <Xdmf>"},
        Malformed{"TopologyOfOtherCells", "Tetrahedron", "Hexahedron",
                  "expected TopologyType Tetrahedron, Tetrahedron_10, Triangle or Triangle_6, "
                  "found \"Hexahedron_10\""},
        Malformed{"NoGridOfTetrahedra", "Tetrahedron_10", "Hexahedron_27",
                  "expected TopologyType Tetrahedron"},
        Malformed{"GeometryOfTwoDimensions", "GeometryType=\"XYZ\"", "GeometryType=\"XY\"",
                  "expected GeometryType=\"XYZ\", found \"XY\""},
        Malformed{"UnprintableByteInAValue", "GeometryType=\"XYZ\"", "GeometryType=\"X\x1bZ\"",
                  "expected GeometryType=\"XYZ\", found \"X\\x1bZ\""},
        Malformed{"UnprintableByteForAName", "<Domain>",
                  "<\x01"
                  "Domain>",
                  "expected an element name, found \"\\x01Domain>"},
        Malformed{"NodesPerElementDisagrees", "NodesPerElement=\"10\"", "NodesPerElement=\"4\"",
                  "expected NodesPerElement=\"10\""},
        Malformed{"InlineData", "Format=\"HDF\">mesh.h5:/Mesh/mesh/geometry",
                  "Format=\"XML\">mesh.h5:/Mesh/mesh/geometry", "expected Format=\"HDF\""},
        Malformed{"DimensionsOfAnotherSize", "Dimensions=\"14 3\"", "Dimensions=\"15 3\"",
                  "expected a dataset of 15 rows as Dimensions says, found 14 rows"},
        Malformed{"DimensionsOfOtherColumns", "Dimensions=\"14 3\"", "Dimensions=\"21 2\"",
                  "expected Dimensions \"ROWS 3\""},
        Malformed{"NoSuchDataset", "mesh.h5:/Mesh/mesh/geometry", "mesh.h5:/Mesh/mesh/points",
                  "expected the dataset mesh.h5:/Mesh/mesh/points"},
        Malformed{"NoSuchFile", "mesh.h5:/Mesh/mesh/geometry", "other.h5:/Mesh/mesh/geometry",
                  "expected the HDF5 file other.h5"},
        Malformed{"NoDatasetPath", "mesh.h5:/Mesh/mesh/geometry", "mesh.h5",
                  "expected a dataset as FILE:/PATH"},
        Malformed{"TagsOfOtherCells", "Center=\"Cell\"", "Center=\"Node\"",
                  "expected Center=\"Cell\", found \"Node\""},
        Malformed{"LinearBordersOfAQuadraticMesh", "Triangle_6", "Triangle",
                  "expected borders of 6-node triangles"}),
    [](const testing::TestParamInfo<Malformed>& info) { return info.param.name; });

TEST(Xdmf, NodeRowsOutsideTheGeometryAreRefused) {
  const testsupport::TempDir dir;
  // The mesh has five nodes, so 5 is the first row that does not exist. The message counts records
  // from 0 and names the allowed range.
  const std::string path = withMaterialsGrid(dir, {0, 1, 2, 5}, {1});
  try {
    meshprobe::read(path);
    FAIL() << "no error";
  } catch (const MeshFormatError& error) {
    EXPECT_NE(std::string(error.what()).find("expected node rows 0 to 4 in record 0, found 5"),
              std::string::npos)
        << error.what();
  }
}

// A file of a few kilobytes may claim a dataset of billions of rows that it never wrote: such a
// claim is refused before room is made for the values.
TEST(Xdmf, ADatasetThatTheFileDoesNotHoldIsRefused) {
  const testsupport::TempDir dir;
  const std::string path = dir.path() + "/mesh.xdmf";
  meshprobe::write(testsupport::twoTetrahedra(false), path);
  {
    const hid_t file =
        H5Fcreate((dir.path() + "/huge.h5").c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    // A billion rows of three doubles are 1000000000 * 3 * 8 = 24000000000 bytes, the figure in
    // the expected message.
    const hsize_t dims[2] = {1000000000, 3};
    const hsize_t chunk[2] = {1024, 3};
    const hid_t space = H5Screate_simple(2, dims, nullptr);
    const hid_t layout = H5Pcreate(H5P_DATASET_CREATE);
    // Deflate works only on chunked datasets. A chunked dataset also gets its room as chunks are
    // written, so this one, to which nothing is written, takes up no space for values.
    H5Pset_chunk(layout, 2, chunk);
    H5Pset_deflate(layout, 4);
    const hid_t dataset =
        H5Dcreate2(file, "/points", H5T_IEEE_F64LE, space, H5P_DEFAULT, layout, H5P_DEFAULT);
    ASSERT_GE(dataset, 0);
    H5Dclose(dataset);
    H5Pclose(layout);
    H5Sclose(space);
    H5Fclose(file);
  }
  std::string text = testsupport::readFile(path);
  const std::string from =
      "Dimensions=\"5 3\" NumberType=\"Float\" Precision=\"8\" "
      "Format=\"HDF\">mesh.h5:/Mesh/mesh/geometry";
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos);
  // The XDMF has to make the same claim as the dataset. Had it kept 5 rows, the file would be
  // refused for the disagreement between the two, and the check of the stored size would not be
  // reached.
  text.replace(at, from.size(),
               "Dimensions=\"1000000000 3\" NumberType=\"Float\" Precision=\"8\" "
               "Format=\"HDF\">huge.h5:/points");
  dir.write("mesh.xdmf", text);
  try {
    meshprobe::read(path);
    FAIL() << "no error";
  } catch (const MeshFormatError& error) {
    EXPECT_NE(std::string(error.what())
                  .find("claims 24000000000 bytes of values, and the file holds 0 of them"),
              std::string::npos)
        << error.what();
  }
}

TEST(Xdmf, AFileThatIsNoHdf5FileIsRefused) {
  const testsupport::TempDir dir;
  const std::string path = dir.path() + "/mesh.xdmf";
  meshprobe::write(testsupport::twoTetrahedra(false), path);
  // Only the data file is spoiled. The XDMF text still parses, so the error has to come from
  // opening mesh.h5, and it must be reported as a format error like the others.
  dir.write("mesh.h5", "not a mesh\n");
  EXPECT_THROW(meshprobe::read(path), MeshFormatError);
}

struct Refusal {
  const char* name;
  // Returns the path to write to, after creating whatever stands in the way there.
  std::function<std::string(const testsupport::TempDir&)> target;  // made in the directory
  std::function<Mesh()> mesh;
  std::string message;
};

// Six-node triangles belong to ten-node tetrahedra; this mesh pairs the latter with three-node
// triangles, which makes the mesh itself the reason for the refusal and not its path.
Mesh quadraticWithLinearBoundary() {
  Mesh mesh = testsupport::twoTetrahedra(true);
  const Mesh linear = testsupport::twoTetrahedra(false);
  mesh.boundary = linear.boundary;
  return mesh;
}

class XdmfRefusal : public testing::TestWithParam<Refusal> {};

// A refused write leaves the old pair as it was, and no temporary file beside it.
TEST_P(XdmfRefusal, LeavesTheOldPairAsItWas) {
  const testsupport::TempDir dir;
  meshprobe::write(testsupport::twoTetrahedra(false), dir.path() + "/old.xdmf");
  const std::string path = GetParam().target(dir);
  // Listed after the target was prepared, so that a pipe or directory made for the case counts as
  // part of the old state and only what the write leaves behind makes a difference.
  const std::vector<std::string> before = testsupport::entriesOf(dir.path());
  const std::string oldText = testsupport::readFile(dir.path() + "/old.xdmf");
  const std::string oldData = testsupport::readFile(dir.path() + "/old.h5");
  try {
    // The format is named because the path "-" has no extension to tell it.
    meshprobe::write(GetParam().mesh(), path, meshprobe::Format::Xdmf);
    FAIL() << "no error";
  } catch (const std::exception& error) {
    // Any standard exception is caught, so it is the message that shows the write was refused for
    // the reason of this case and not for another.
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(testsupport::entriesOf(dir.path()), before);
  EXPECT_EQ(testsupport::readFile(dir.path() + "/old.xdmf"), oldText);
  EXPECT_EQ(testsupport::readFile(dir.path() + "/old.h5"), oldData);
}

INSTANTIATE_TEST_SUITE_P(
    Xdmf, XdmfRefusal,
    testing::Values(
        Refusal{"StandardOutput", [](const testsupport::TempDir&) { return std::string("-"); },
                [] { return testsupport::twoTetrahedra(false); }, "cannot go to standard output"},
        Refusal{"Fifo",
                [](const testsupport::TempDir& dir) {
                  // A plain open of a pipe for writing waits until somebody reads from it, and
                  // nobody does here. The write must look at the kind of file first, or the test
                  // would hang.
                  const std::string path = dir.path() + "/pipe.xdmf";
                  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                  return path;
                },
                [] { return testsupport::twoTetrahedra(false); }, "this is no regular file"},
        Refusal{"DataFileIsADirectory",
                [](const testsupport::TempDir& dir) {
                  // The directory ends up at other.h5, the data file that belongs to other.xdmf.
                  // The XDMF path itself is free, so the refusal shows that both paths of the pair
                  // are examined.
                  EXPECT_EQ(::mkdir((dir.path() + "/old.h5x").c_str(), 0700), 0);
                  EXPECT_EQ(::rename((dir.path() + "/old.h5x").c_str(),
                                     (dir.path() + "/other.h5").c_str()),
                            0);
                  return dir.path() + "/other.xdmf";
                },
                [] { return testsupport::twoTetrahedra(false); }, "this is no regular file"},
        Refusal{"ColonInTheDataFileName",
                [](const testsupport::TempDir& dir) { return dir.path() + "/a:b.xdmf"; },
                [] { return testsupport::twoTetrahedra(false); }, "holds a colon"},
        Refusal{"QuadraticElementsWithLinearBoundary",
                [](const testsupport::TempDir& dir) { return dir.path() + "/old.xdmf"; },
                quadraticWithLinearBoundary, "elements of 10 nodes with boundary elements of 3"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST(Xdmf, ReplacesAnOldPairWhole) {
  // The two meshes differ in size, 5 nodes against 14, so a new XDMF beside an old data file would
  // disagree on the rows of the geometry and fail to read. Equal tables therefore show that both
  // files were replaced.
  const testsupport::TempDir dir;
  const std::string path = dir.path() + "/mesh.xdmf";
  meshprobe::write(testsupport::twoTetrahedra(false), path);
  const Mesh quadratic = testsupport::twoTetrahedra(true);
  meshprobe::write(quadratic, path);
  testsupport::expectSameTables(quadratic, meshprobe::read(path));
  // The pair and the lock file of the set they are written as: no temporary file is left.
  EXPECT_EQ(testsupport::entriesOf(dir.path()),
            (std::vector<std::string>{".mesh.xdmf.lock", "mesh.h5", "mesh.xdmf"}));
}

}  // namespace
