// Both readers: what a load puts in the store and prints, how malformed content and files that
// cannot be opened end a load, and the shipped sample meshes.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "meshprobe/AneuMeshLoader.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/NeuMeshLoader.h"

namespace {

using testsupport::operator<<;  // cases print by name

using testsupport::CoutCapture;

using testsupport::TempDir;

// Chosen once per case and passed around: it selects the reader in makeReader, the file suffix in
// extensionOf, and the expected text and store in tests that run for both formats.
enum class Format { kAneu, kNeu };

// GoogleTest finds this overload by argument-dependent lookup, so a case that holds a Format
// prints as Aneu or Neu instead of as a bare number.
void PrintTo(Format format, std::ostream* out) {
  *out << (format == Format::kAneu ? "Aneu" : "Neu");
}

// Only names the files the tests write. The reader comes from makeReader and the Format, so the
// suffix does not decide how a file is parsed here.
const char* extensionOf(Format format) {
  return format == Format::kAneu ? ".aneu" : ".neu";
}

// dim is protected; a reader of this kind shows it and changes nothing else.
template <typename Reader>
class ReaderShowingDim : public Reader {
 public:
  // The base class depends on the template parameter, so an unqualified dim would not be looked up
  // in it. Writing this-> delays the lookup until Reader is known.
  int dimension() const { return this->dim; }
};

// Both branches must return a ReaderShowingDim, because dimensionOf casts back to exactly these
// two types. A plain AneuMeshLoader or NeuMeshLoader would load the same way but fail in that
// cast.
std::unique_ptr<MeshLoader> makeReader(Format format) {
  if (format == Format::kAneu) return std::make_unique<ReaderShowingDim<AneuMeshLoader>>();
  return std::make_unique<ReaderShowingDim<NeuMeshLoader>>();
}

// Takes a reader made by makeReader. The dynamic type decides which wrapper is asked, so callers
// need not pass the Format along.
int dimensionOf(const MeshLoader& loader) {
  // The pointer form of the cast gives null on a mismatch, which leads on to the NEU case.
  if (const auto* aneu = dynamic_cast<const ReaderShowingDim<AneuMeshLoader>*>(&loader))
    return aneu->dimension();
  // The reference form throws std::bad_cast if the loader is neither wrapper, so a reader built
  // some other way stops the test instead of yielding a made-up dimension.
  return dynamic_cast<const ReaderShowingDim<NeuMeshLoader>&>(loader).dimension();
}

// Every field of every record, as plain values that compare and print.
using NodeRow = std::tuple<int, double, double, double, bool>;  // id, x, y, z, is_summit
using ElementRow =
    std::tuple<int, int, std::vector<int>, std::size_t>;  // fe_id, mat_id, ids, edges
// bfe_id, border_id, nodes_id, inherited fe_id and mat_id, number of edges
using BoundaryRow = std::tuple<int, int, std::vector<int>, int, int, std::size_t>;

// A snapshot by value of the three tables and dim, detached from the reader, so it can be compared
// and printed after the reader is gone.
struct Store {
  std::vector<NodeRow> nodes;
  std::vector<ElementRow> elements;
  std::vector<BoundaryRow> boundary;
  // Compared along with the tables: for ANEU the last header read decides it, for NEU the expected
  // value is 4 once the element header has been reached.
  int dim = 0;
};

// Order of records counts, and coordinates are compared exactly, without a tolerance. Expected
// values must therefore be the doubles the decimal text parses to, such as 300 for 3e2.
bool operator==(const Store& left, const Store& right) {
  return left.nodes == right.nodes && left.elements == right.elements &&
         left.boundary == right.boundary && left.dim == right.dim;
}

// Makes a failed comparison readable: GoogleTest prints both stores table by table, and
// PrintToString expands the tuples and nested id vectors.
void PrintTo(const Store& store, std::ostream* out) {
  *out << "nodes " << testing::PrintToString(store.nodes) << "\nelements "
       << testing::PrintToString(store.elements) << "\nboundary "
       << testing::PrintToString(store.boundary) << "\ndim " << store.dim;
}

// Flattens the reader's records into tuples. For edges only the number is kept, so a difference in
// their content would not show in a comparison.
Store contentsOf(MeshLoader& loader) {
  Store store;
  for (const Node& node : loader.Get_Nodes())
    store.nodes.emplace_back(node.id, node.x, node.y, node.z, node.is_summit);
  for (const FiniteElement& fe : loader.Get_FiniteElements())
    store.elements.emplace_back(fe.fe_id, fe.mat_id, fe.nodes_id, fe.edges.size());
  for (const BoundaryFiniteElement& bfe : loader.Get_BFEs())
    store.boundary.emplace_back(bfe.bfe_id, bfe.border_id, bfe.nodes_id, bfe.fe_id, bfe.mat_id,
                                bfe.edges.size());
  // Needs a reader from makeReader, since dimensionOf goes by the wrapper type.
  store.dim = dimensionOf(loader);
  return store;
}

// What a complete load prints, with the path spelled exactly as it was given to LoadMesh. A load
// that fails on its content prints only the first of these lines.
std::string progressLines(const std::string& path) {
  return "File " + path + " was opened successfully!\nNet was loaded successfully!\n" +
         "File was closed successfully!\n";
}

// Pairs the store with the captured output, so a test can check both after the reader and the
// capture have gone out of scope.
struct Loaded {
  Store store;
  std::string out;
};

// Uses a fresh reader for each call, so the store holds this one load only. Tests that need a
// second load, or the state left after an exception, build their reader themselves.
Loaded loadFile(Format format, const std::string& path) {
  const std::unique_ptr<MeshLoader> reader = makeReader(format);
  // Must exist before LoadMesh runs, or the first progress line would escape it. The return
  // statement reads its text while it is still alive.
  const CoutCapture capture;
  reader->LoadMesh(path);
  return {contentsOf(*reader), capture.text()};
}

// For tests that do not need the path. The directory object is a local, so it lives until loadFile
// has returned its result.
Loaded loadText(Format format, const std::string& text) {
  const TempDir dir;
  return loadFile(format, dir.write(std::string("mesh") + extensionOf(format), text));
}

// Each ANEU section starts with two numbers. "4 3" announces four coordinate triples, "1 4" one
// element of a material id and four node ids, and "2 3" two boundary records of a border id and
// three node ids. The second number of the last header, 3, is what ends up in dim.
const char* const kAneuExample =
    "4 3\n"
    "0 0 0\n"
    "1 0 0\n"
    "0 1 0\n"
    "0 0 1\n"
    "1 4\n"
    "5 1 2 3 4\n"
    "2 3\n"
    "7 1 2 4\n"
    "8 2 4 1\n";

// Node 0 is the placeholder put in front of the nodes from the file. The boundary records name
// nodes 1, 2 and 4, so these are summits and node 3 is not. Element and boundary ids count from 0,
// and the fields a boundary record inherits stay 0.
const Store kAneuExampleStore{{{0, 0, 0, 0, false},
                               {1, 0, 0, 0, true},
                               {2, 1, 0, 0, true},
                               {3, 0, 1, 0, false},
                               {4, 0, 0, 1, true}},
                              {{0, 5, {1, 2, 3, 4}, 0}},
                              {{0, 7, {1, 2, 4}, 0, 0, 0}, {1, 8, {2, 4, 1}, 0, 0, 0}},
                              3};

// NEU headers hold a single number. The node count 6 includes the placeholder, so five coordinate
// triples follow. Elements and boundary records both carry four node ids after their first number.
const char* const kNeuExample =
    "6\n"
    "0 0 0\n"
    "1 0 0\n"
    "0 1 0\n"
    "0 0 1\n"
    "1 1 1\n"
    "1\n"
    "5 1 2 3 4\n"
    "1\n"
    "7 1 2 4 3\n";

// The one boundary record names nodes 1, 2, 4 and 3, which leaves node 5 as the only node from the
// file that is not a summit. No dimension stands in the text; 4 is the value expected for this
// format.
const Store kNeuExampleStore{{{0, 0, 0, 0, false},
                              {1, 0, 0, 0, true},
                              {2, 1, 0, 0, true},
                              {3, 0, 1, 0, true},
                              {4, 0, 0, 1, true},
                              {5, 1, 1, 1, false}},
                             {{0, 5, {1, 2, 3, 4}, 0}},
                             {{0, 7, {1, 2, 4, 3}, 0, 0, 0}},
                             4};

// Well-formed files: the whole store and the three progress lines.
struct ValidCase {
  // Becomes the last part of the test name, so it must be unique within its suite and consist of
  // characters GoogleTest accepts there: letters, digits and underscores.
  const char* name;
  Format format;
  std::string text;
  // Includes the placeholder node, so even a file with zero counts expects one node.
  Store expected;
};

class ValidFile : public testing::TestWithParam<ValidCase> {};

// Writes the file itself instead of going through loadText, because the expected progress lines
// contain the path.
TEST_P(ValidFile, LoadsEveryRecordAndPrintsTheThreeProgressLines) {
  const ValidCase& valid = GetParam();
  const TempDir dir;
  const std::string path = dir.write(std::string("mesh") + extensionOf(valid.format), valid.text);
  const Loaded loaded = loadFile(valid.format, path);
  EXPECT_EQ(loaded.store, valid.expected);
  EXPECT_EQ(loaded.out, progressLines(path));
}

// In AneuElementsWithoutNodeIds the header "2 0" makes 5 and 6 two elements with a material and no
// ids; "1 1" then gives one boundary record with border 9 and node 1, which marks node 1 and
// leaves dim at 1. In NeuBoundaryRecordsHoldFourIds the count 3 means two triples, then come 0
// elements and 2 records: 7 with 1 1 2 1, and 8 with 2 2 2 2.
INSTANTIATE_TEST_SUITE_P(
    Formats, ValidFile,
    testing::Values(
        ValidCase{"AneuWorkedExample", Format::kAneu, kAneuExample, kAneuExampleStore},
        ValidCase{"NeuWorkedExample", Format::kNeu, kNeuExample, kNeuExampleStore},
        // Empty sections still get the placeholder node.
        ValidCase{
            "AneuZeroCounts", Format::kAneu, "0 3 0 4 0 3", {{{0, 0, 0, 0, false}}, {}, {}, 3}},
        ValidCase{"NeuZeroCounts", Format::kNeu, "0 0 0", {{{0, 0, 0, 0, false}}, {}, {}, 4}},
        // A node record always has three coordinates, whatever the node header says.
        ValidCase{
            "AneuNodeHeaderValueZero",
            Format::kAneu,
            "2 0\n1.5 -2 3e2\n4 5 6\n0 4\n0 2\n",
            {{{0, 0, 0, 0, false}, {1, 1.5, -2, 300, false}, {2, 4, 5, 6, false}}, {}, {}, 2}},
        ValidCase{"AneuElementsWithoutNodeIds",
                  Format::kAneu,
                  "1 3\n0 0 0\n2 0\n5\n6\n1 1\n9 1\n",
                  {{{0, 0, 0, 0, false}, {1, 0, 0, 0, true}},
                   {{0, 5, {}, 0}, {1, 6, {}, 0}},
                   {{0, 9, {1}, 0, 0, 0}},
                   1}},
        // The NEU node count includes the placeholder node: a count of 1 or less reads no node.
        ValidCase{"NeuNodeHeaderOne",
                  Format::kNeu,
                  "1\n1\n5 1 2 3 4\n0\n",
                  {{{0, 0, 0, 0, false}}, {{0, 5, {1, 2, 3, 4}, 0}}, {}, 4}},
        ValidCase{"NeuNodeHeaderZero",
                  Format::kNeu,
                  "0\n1\n5 1 2 3 4\n0\n",
                  {{{0, 0, 0, 0, false}}, {{0, 5, {1, 2, 3, 4}, 0}}, {}, 4}},
        ValidCase{"NeuNodeHeaderNegative",
                  Format::kNeu,
                  "-3\n1\n5 1 2 3 4\n0\n",
                  {{{0, 0, 0, 0, false}}, {{0, 5, {1, 2, 3, 4}, 0}}, {}, 4}},
        // Summit marking takes node ids as they stand: node 0 too, and ids beyond the table are
        // kept in the record but mark nothing.
        ValidCase{"BoundaryNamesThePlaceholderNode",
                  Format::kAneu,
                  "2 3\n1 1 1\n2 2 2\n0 4\n1 3\n4 0 1 99\n",
                  {{{0, 0, 0, 0, true}, {1, 1, 1, 1, true}, {2, 2, 2, 2, false}},
                   {},
                   {{0, 4, {0, 1, 99}, 0, 0, 0}},
                   3}},
        ValidCase{"NeuBoundaryRecordsHoldFourIds",
                  Format::kNeu,
                  "3 1 1 1 2 2 2 0 2 7 1 1 2 1 8 2 2 2 2",
                  {{{0, 0, 0, 0, false}, {1, 1, 1, 1, true}, {2, 2, 2, 2, true}},
                   {},
                   {{0, 7, {1, 1, 2, 1}, 0, 0, 0}, {1, 8, {2, 2, 2, 2}, 0, 0, 0}},
                   4}}),
    [](const testing::TestParamInfo<ValidCase>& info) { return std::string(info.param.name); });

// The line structure carries no meaning, and every spelling that stream extraction takes is taken:
// each of these changes to a worked example loads the same store.
struct Respelling {
  const char* name;
  // A std::function, so the table can mix lambdas with the plain function signAndZeroPadded.
  std::function<std::string(const std::string&)> change;
};

// Builds a new string instead of editing in place, so the inserted text is not scanned again.
// Replacing a line feed by "\r\n" therefore ends, although the replacement contains a line feed.
std::string replaceEach(const std::string& text, char from, const std::string& to) {
  std::string changed;
  for (const char c : text) changed += c == from ? to : std::string(1, c);
  return changed;
}

// "+0" in front of every number: a sign and a leading zero, fine for ints and doubles alike.
std::string signAndZeroPadded(const std::string& text) {
  // Turns "1 0 0" into "+01 +00 +00". The input may hold no signs of its own, since "-2" would
  // become "+0-2", which is no number; the worked examples have none.
  std::string changed;
  bool inToken = false;
  for (const char c : text) {
    // Only blanks and line feeds separate tokens here, which covers the worked examples. After a
    // tab no prefix would be added.
    const bool blank = c == ' ' || c == '\n';
    if (!blank && !inToken) changed += "+0";
    // Remembers whether the previous character belonged to a number, so the prefix goes in front
    // of the first character only: "12" becomes "+012", not "+01+02".
    inToken = !blank;
    changed += c;
  }
  return changed;
}

// The parameter is a tuple because testing::Combine pairs each format with each respelling, giving
// 2 times 7 cases.
class SameLoad : public testing::TestWithParam<std::tuple<Format, Respelling>> {};

TEST_P(SameLoad, AsTheWorkedExample) {
  const auto& [format, respelling] = GetParam();
  const bool aneu = format == Format::kAneu;
  // The output is not compared here: the path stays inside loadText, and ValidFile covers the
  // progress lines.
  const Loaded loaded = loadText(format, respelling.change(aneu ? kAneuExample : kNeuExample));
  EXPECT_EQ(loaded.store, aneu ? kAneuExampleStore : kNeuExampleStore);
}

// NoFinalLineEnd cuts the closing line feed, so the last node id ends directly at the end of the
// file. TrailingContentIgnored adds words and a number too large for a double behind the last
// boundary record; they must do no harm because the counts are already satisfied.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SameLoad,
    testing::Combine(
        testing::Values(Format::kAneu, Format::kNeu),
        testing::Values(
            Respelling{"OneLine", [](const std::string& t) { return replaceEach(t, '\n', " "); }},
            Respelling{"OneNumberPerLine",
                       [](const std::string& t) { return replaceEach(t, ' ', "\n"); }},
            Respelling{"CrlfLineEnds",
                       [](const std::string& t) { return replaceEach(t, '\n', "\r\n"); }},
            Respelling{"TabsVerticalTabsFormFeeds",
                       [](const std::string& t) {
                         // Brings in the white space the other respellings leave out: a blank
                         // becomes tab, blank and vertical tab, and a line feed becomes a form
                         // feed and two line feeds, which also leaves empty lines.
                         return replaceEach(replaceEach(t, ' ', "\t \v"), '\n', "\f\n\n");
                       }},
            Respelling{"NoFinalLineEnd",
                       [](const std::string& t) { return t.substr(0, t.size() - 1); }},
            Respelling{
                "TrailingContentIgnored",
                [](const std::string& t) { return t + "9 9 9\nnot numbers at all 1e999\n"; }},
            Respelling{"SignsAndLeadingZeros", signAndZeroPadded})),
    [](const testing::TestParamInfo<std::tuple<Format, Respelling>>& info) {
      // The format is part of the name because each respelling occurs once per format, and test
      // names within a suite must differ.
      return std::string(std::get<0>(info.param) == Format::kAneu ? "Aneu" : "Neu") +
             std::get<1>(info.param).name;
    });

// A second load appends: a second placeholder node, ids counted again from 1 and from 0, and
// summit marking over all nodes with the boundary ids of both loads.
TEST(SecondLoad, AppendsToEveryTable) {
  const TempDir dir;
  const std::string path = dir.write("twice.aneu", kAneuExample);
  const std::unique_ptr<MeshLoader> reader = makeReader(Format::kAneu);
  const CoutCapture capture;
  reader->LoadMesh(path);
  // Uses the same reader on purpose: a new one would start with empty tables.
  reader->LoadMesh(path);

  const Store& once = kAneuExampleStore;
  // Starts from one load and appends the same rows again. The second copy keeps its flags, so
  // nodes with ids 1, 2 and 4 must be summits in both halves; marking by position in the vector
  // would reach the first half only. The dimension stays 3.
  Store expected = once;
  expected.nodes.insert(expected.nodes.end(), once.nodes.begin(), once.nodes.end());
  expected.elements.insert(expected.elements.end(), once.elements.begin(), once.elements.end());
  expected.boundary.insert(expected.boundary.end(), once.boundary.begin(), once.boundary.end());
  EXPECT_EQ(contentsOf(*reader), expected);
  EXPECT_EQ(capture.text(), progressLines(path) + progressLines(path));
}

// A file far larger than any first read buffer: every record arrives, the last ones included.
TEST(LargeFile, LoadsEveryRecord) {
  constexpr int kNodes = 60000;
  std::ostringstream text;
  text << kNodes << " 3\n";
  // Gives each coordinate its own spelling: a fraction, a negative integer and an exponent. Node
  // 30000 reads "30000.25 -30000 30000e-3", so its z is 30.
  for (int i = 1; i <= kNodes; ++i) text << i << ".25 " << -i << " " << i << "e-3\n";
  // The only boundary record names the last node, the one before it and node 1, so a lost or
  // shifted record at the far end shows up in the summit flags as well.
  text << "1 4\n3 1 2 3 4\n1 3\n2 " << kNodes << " " << kNodes - 1 << " 1\n";
  // Guards the premise of the test. If kNodes were lowered too far, the load could pass without
  // exercising a large file.
  ASSERT_GT(text.str().size(), 1000000u);

  const Loaded loaded = loadText(Format::kAneu, text.str());
  // One more than kNodes for the placeholder. An assertion, because the lines below index into the
  // table.
  ASSERT_EQ(loaded.store.nodes.size(), kNodes + 1u);
  EXPECT_EQ(loaded.store.nodes.back(), NodeRow(kNodes, kNodes + 0.25, -kNodes, 60.0, true));
  // The placeholder sits at index 0, so a node's index equals its id. Node 30000 is not named by
  // the boundary record and must not be a summit.
  EXPECT_EQ(loaded.store.nodes[kNodes / 2],
            NodeRow(kNodes / 2, kNodes / 2 + 0.25, -kNodes / 2, 30.0, false));
  EXPECT_EQ(loaded.store.boundary,
            (std::vector<BoundaryRow>{{0, 2, {kNodes, kNodes - 1, 1}, 0, 0, 0}}));
}

// Each table is reserved once for what the file holds, the node table for its placeholder too:
// a table that grew by doubling on its last record would be copied whole and keep up to twice
// the memory it needs. A second load reserves again for what it adds.
class TableCapacity : public testing::TestWithParam<const char*> {};

TEST_P(TableCapacity, IsWhatTheFileHolds) {
  const std::string path = testsupport::sourceDir() + "/" + GetParam();
  // The parameter is only a path, so the reader is picked by its suffix.
  const std::unique_ptr<MeshLoader> reader =
      makeReader(path.find(".aneu") != std::string::npos ? Format::kAneu : Format::kNeu);
  const CoutCapture capture;
  // The second round catches a reserve that ignores what is already stored: with n records
  // present, reserving n again changes nothing, and the next record added would make the table
  // grow by the vector's own policy.
  for (int load = 1; load <= 2; ++load) {
    reader->LoadMesh(path);
    // Demands more than the placeholder, so the capacity checks cannot pass on a mesh without
    // nodes.
    ASSERT_GT(reader->Get_Nodes().size(), 1u);
    // The standard lets reserve allocate more than asked for; equality relies on the library
    // taking the requested size exactly, as the common implementations do.
    EXPECT_EQ(reader->Get_Nodes().capacity(), reader->Get_Nodes().size()) << "load " << load;
    EXPECT_EQ(reader->Get_FiniteElements().capacity(), reader->Get_FiniteElements().size())
        << "load " << load;
    EXPECT_EQ(reader->Get_BFEs().capacity(), reader->Get_BFEs().size()) << "load " << load;
  }
}

// Covers both formats, since each reader has its own path to the three tables.
INSTANTIATE_TEST_SUITE_P(Samples, TableCapacity,
                         testing::Values("meshes/box-3x2x1.aneu", "meshes/box-2x2x2.neu",
                                         "myfile.aneu", "meshes/tetra.neu"));

// The text of a file ends where the file ends, whether or not that is also the end of a memory
// page: the last number is read whole and nothing behind it is taken for part of it.
class FileSize : public testing::TestWithParam<long> {};

TEST_P(FileSize, EndsWithTheLastNumberOfTheFile) {
  // The parameter is an offset from the page size of the running system, so the cases stay around
  // the boundary whatever that size is.
  const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE) + GetParam());
  std::string text = kNeuExample;
  text.resize(text.size() - 2);  // "3\n", the last node id
  // The padding length below is an unsigned subtraction. This check keeps it from wrapping around
  // to a huge count.
  ASSERT_LT(text.size() + 1, size);
  // Blanks fill the gap and "3" becomes the very last byte. With pages of 4096 bytes and offset 1
  // the text has 4097 bytes, and the digit stands alone on the second page.
  text += std::string(size - text.size() - 1, ' ') + "3";
  ASSERT_EQ(text.size(), size);
  // A reader that ran past the end could glue stray bytes to the 3 or miss the number; either
  // would change the last boundary record or raise an error.
  EXPECT_EQ(loadText(Format::kNeu, text).store, kNeuExampleStore);
}

// With pages of 4096 bytes these give 4095, 4096, 4097 and 8192 bytes: just before, on and just
// after a boundary, and then exactly two pages.
INSTANTIATE_TEST_SUITE_P(AroundOnePage, FileSize, testing::Values(-1, 0, 1, 4096));

// A mesh that arrives through a pipe, which cannot be mapped, is read as it comes.
TEST(Pipe, LoadsTheMeshWrittenToIt) {
  const TempDir dir;
  const std::string path = dir.path() + "/mesh.aneu";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // Opening a pipe for reading waits for a writer and the other way round, so one thread doing
  // both would block forever. The temporary stream is destroyed at the end of the statement, which
  // closes the pipe and gives the reader its end of file.
  std::thread writer([&path] { std::ofstream(path) << kAneuExample; });
  const Loaded loaded = loadFile(Format::kAneu, path);
  // Needed before the thread object goes out of scope: destroying a thread that is still joinable
  // ends the program.
  writer.join();
  EXPECT_EQ(loaded.store, kAneuExampleStore);
  EXPECT_EQ(loaded.out, progressLines(path));
}

// Malformed content ends the load with the exception and the position of the offending token;
// what was appended before stays, and the last two progress lines are not printed.
enum class Failure { kFormat, kLength };

// Describes one broken file, the error it must raise and what the tables must still hold
// afterwards.
struct MalformedCase {
  const char* name;
  Format format;
  std::string text;
  // Says which exception type is expected; the handlers in the test compare it with the one that
  // arrived.
  Failure failure;
  int line;
  int column;
  // A format error's message is exactly "PATH:LINE:COLUMN" and this; a length error's message
  // starts with "PATH:LINE:COLUMN" and names the count.
  std::string detail;
  // Counts the placeholder and the complete records only. For "2 3\n0 0 0\n1 abc 1\n" that is 2:
  // the placeholder and node 1, while the half-read node 2 is not stored. If the node count itself
  // cannot be read, not even the placeholder is there.
  std::size_t nodesLeft;
  std::size_t elementsLeft;
  std::size_t boundaryLeft;
};

class MalformedFile : public testing::TestWithParam<MalformedCase> {};

// The reader and the capture are created outside the try block, because the checks after it look
// at what the failed load left behind.
TEST_P(MalformedFile, StopsWithTheErrorAtItsPosition) {
  const MalformedCase& bad = GetParam();
  const TempDir dir;
  const std::string path = dir.write(std::string("bad") + extensionOf(bad.format), bad.text);
  const std::string position =
      path + ":" + std::to_string(bad.line) + ":" + std::to_string(bad.column);
  const std::unique_ptr<MeshLoader> reader = makeReader(bad.format);
  const CoutCapture capture;
  try {
    reader->LoadMesh(path);
    // ADD_FAILURE records the failure and carries on, so the table sizes are still compared and
    // help to explain it.
    ADD_FAILURE() << "loaded without an error";
  } catch (const MeshFormatError& error) {
    EXPECT_EQ(bad.failure, Failure::kFormat) << error.what();
    // One side is a std::string, so this compares the characters and not two pointers.
    EXPECT_EQ(error.what(), position + bad.detail);
    EXPECT_EQ(error.line(), bad.line);
    EXPECT_EQ(error.column(), bad.column);
  } catch (const std::length_error& error) {
    EXPECT_EQ(bad.failure, Failure::kLength) << error.what();
    const std::string message = error.what();
    // Searching backwards from index 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(message.rfind(position + ":", 0), 0u) << message;
    EXPECT_NE(message.find(bad.detail), std::string::npos) << message;
  } catch (const std::exception& error) {
    ADD_FAILURE() << "unexpected exception: " << error.what();
  }
  EXPECT_EQ(reader->Get_Nodes().size(), bad.nodesLeft);
  EXPECT_EQ(reader->Get_FiniteElements().size(), bad.elementsLeft);
  EXPECT_EQ(reader->Get_BFEs().size(), bad.boundaryLeft);
  EXPECT_EQ(capture.text(), "File " + path + " was opened successfully!\n");
}

// The enumerators are scoped and would need their qualifier each time; these constants keep the
// tables of cases below short.
constexpr Failure kFormat = Failure::kFormat;
constexpr Failure kLength = Failure::kLength;
constexpr Format kAneu = Format::kAneu;
constexpr Format kNeu = Format::kNeu;

// Huge counts in tiny files must fail at the end of the text, not by reserving gigabytes first.
INSTANTIATE_TEST_SUITE_P(
    Content, MalformedFile,
    testing::Values(
        MalformedCase{"AneuEmptyFile", kAneu, "", kFormat, 1, 1,
                      ": expected node count, found end of file", 0, 0, 0},
        MalformedCase{"AneuOnlyWhiteSpace", kAneu, " \r\n\t ", kFormat, 2, 3,
                      ": expected node count, found end of file", 0, 0, 0},
        MalformedCase{"AneuWordAsCoordinate", kAneu, "2 3\n0 0 0\n1 abc 1\n", kFormat, 3, 3,
                      ": expected y coordinate of node 2, found \"abc\"", 2, 0, 0},
        MalformedCase{"AneuWordAsNodeId", kAneu, "1 3\n0 0 0\n1 4\n5 1 x 3 4\n0 3\n", kFormat, 4, 5,
                      ": expected node id 2 of element 0, found \"x\"", 2, 0, 0},
        MalformedCase{"AneuDoubleAsMaterial", kAneu, "1 3\n0 0 0\n1 4\n1.5 1 1 1 1\n0 3\n", kFormat,
                      4, 1, ": expected material id of element 0, found \"1.5\"", 2, 0, 0},
        MalformedCase{"AneuTruncatedNode", kAneu, "3 3\n0 0 0\n1 0", kFormat, 3, 4,
                      ": expected z coordinate of node 2, found end of file", 2, 0, 0},
        MalformedCase{"AneuNoElementSection", kAneu, "1 3\n0 0 0\n", kFormat, 3, 1,
                      ": expected element count, found end of file", 2, 0, 0},
        MalformedCase{"AneuTruncatedElementHeader", kAneu, "1 3\n0 0 0\n1", kFormat, 3, 2,
                      ": expected nodes per element, found end of file", 2, 0, 0},
        MalformedCase{"AneuTruncatedBoundary", kAneu,
                      std::string(kAneuExample).substr(0, std::string(kAneuExample).size() - 3),
                      kFormat, 10, 6,
                      ": expected node id 3 of boundary element 1, found end of file", 5, 1, 1},
        MalformedCase{"AneuCountOverflow", kAneu, "2147483648 3\n", kFormat, 1, 1,
                      ": expected node count, found \"2147483648\"", 0, 0, 0},
        MalformedCase{"AneuNodeIdOverflow", kAneu, "0 3\n1 4\n5 1 2 3 99999999999\n", kFormat, 3, 9,
                      ": expected node id 4 of element 0, found \"99999999999\"", 1, 0, 0},
        MalformedCase{"AneuBorderIdOverflow", kAneu, "0 3\n0 4\n1 3\n-2147483649 1 2 3\n", kFormat,
                      4, 1, ": expected border id of boundary element 0, found \"-2147483649\"", 1,
                      0, 0},
        MalformedCase{"AneuHugeNodeCount", kAneu, "2147483647 3\n0 0 0\n", kFormat, 3, 1,
                      ": expected x coordinate of node 2, found end of file", 2, 0, 0},
        MalformedCase{"AneuHugeElementCount", kAneu, "1 3\n0 0 0\n2147483647 4\n5 1 1 1 1\n",
                      kFormat, 5, 1, ": expected material id of element 1, found end of file", 2, 1,
                      0},
        MalformedCase{"AneuHugeNodesPerElement", kAneu, "0 3\n1 2147483647\n5 1 2 3\n", kFormat, 4,
                      1, ": expected node id 4 of element 0, found end of file", 1, 0, 0},
        MalformedCase{"AneuHugeBoundaryCount", kAneu, "0 3\n0 4\n2147483647 3\n7 1 2 3\n", kFormat,
                      5, 1, ": expected border id of boundary element 1, found end of file", 1, 0,
                      1},
        MalformedCase{"AneuNegativeElementCount", kAneu, "1 3\n0 0 0\n-5 4\n5 1 2 3 4\n", kLength,
                      3, 1, "-5", 2, 0, 0},
        MalformedCase{"AneuNegativeBoundaryCount", kAneu, "1 3\n0 0 0\n1 4\n5 1 1 1 1\n-1 3\n",
                      kLength, 5, 1, "-1", 2, 1, 0},
        MalformedCase{"NeuEmptyFile", kNeu, "", kFormat, 1, 1,
                      ": expected node count, found end of file", 0, 0, 0},
        MalformedCase{"NeuWordAsNodeCount", kNeu, "six\n", kFormat, 1, 1,
                      ": expected node count, found \"six\"", 0, 0, 0},
        MalformedCase{"NeuWordAsCoordinate", kNeu, "3\n0 0 0\n1 1 one\n", kFormat, 3, 5,
                      ": expected z coordinate of node 2, found \"one\"", 2, 0, 0},
        MalformedCase{"NeuTruncatedElement", kNeu, "2\n0 0 0\n1\n5 1 2 3\n", kFormat, 5, 1,
                      ": expected node id 4 of element 0, found end of file", 2, 0, 0},
        MalformedCase{"NeuNoBoundarySection", kNeu, "1\n0\n", kFormat, 3, 1,
                      ": expected boundary count, found end of file", 1, 0, 0},
        MalformedCase{"NeuCountOverflow", kNeu, "1\n99999999999\n", kFormat, 2, 1,
                      ": expected element count, found \"99999999999\"", 1, 0, 0},
        MalformedCase{"NeuHugeNodeCount", kNeu, "2147483647\n0 0 0\n", kFormat, 3, 1,
                      ": expected x coordinate of node 2, found end of file", 2, 0, 0},
        MalformedCase{"NeuHugeElementCount", kNeu, "1\n2147483647\n5 1 2 3 4\n", kFormat, 4, 1,
                      ": expected material id of element 1, found end of file", 1, 1, 0},
        MalformedCase{"NeuHugeBoundaryCount", kNeu, "1\n0\n2147483647\n7 1 2 3 4\n", kFormat, 5, 1,
                      ": expected border id of boundary element 1, found end of file", 1, 0, 1},
        MalformedCase{"NeuNegativeElementCount", kNeu, "2\n0 0 0\n-3\n", kLength, 3, 1, "-3", 2, 0,
                      0},
        MalformedCase{"NeuNegativeBoundaryCount", kNeu, "1\n1\n5 1 2 3 4\n-2\n", kLength, 4, 1,
                      "-2", 1, 1, 0}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

// A negative count is refused where the table would be reserved: after the whole header has been
// read, so dim already holds the header's second value (the NEU reader sets 4 there).
struct NegativeCountCase {
  const char* name;
  Format format;
  std::string text;
  int line;  // where the count stands
  int column;
  // The value expected after the exception, which shows how far the reader got: past the whole
  // header, not just past the count.
  int dim;
  // Compared in full, whereas MalformedFile only checks that a length error starts with the
  // position and contains the count.
  const char* message;  // after "PATH:LINE:COLUMN: "
};

class NegativeCount : public testing::TestWithParam<NegativeCountCase> {};

TEST_P(NegativeCount, IsRefusedAfterTheWholeHeader) {
  const NegativeCountCase& negative = GetParam();
  const TempDir dir;
  const std::string path =
      dir.write(std::string("negative") + extensionOf(negative.format), negative.text);
  const std::unique_ptr<MeshLoader> reader = makeReader(negative.format);
  // Keeps the line about opening the file out of the test's own output; its text is not checked
  // here.
  const CoutCapture capture;
  try {
    reader->LoadMesh(path);
    ADD_FAILURE() << "loaded without an error";
  } catch (const std::length_error& error) {
    const std::string position =
        path + ":" + std::to_string(negative.line) + ":" + std::to_string(negative.column) + ": ";
    EXPECT_EQ(error.what(), position + negative.message);
  }
  // Read after the exception. If the reader had refused the count before reading the second
  // number, "-5 7" would still leave the 3 of the node header instead of 7.
  EXPECT_EQ(dimensionOf(*reader), negative.dim);
}

// Two blanks before -1 put it at column 3, so the position is that of the number and not of the
// line. The last case uses the smallest 32-bit int: it still parses, so it must be refused as
// negative and not as an unreadable count.
INSTANTIATE_TEST_SUITE_P(
    Headers, NegativeCount,
    testing::Values(NegativeCountCase{"AneuElements", kAneu, "1 3\n0 0 0\n-5 7\n", 3, 1, 7,
                                      "element count -5 is negative (vector::reserve)"},
                    NegativeCountCase{"AneuBoundary", kAneu, "0 3\n0 4\n  -1 2\n", 3, 3, 2,
                                      "boundary count -1 is negative (vector::reserve)"},
                    NegativeCountCase{"NeuElements", kNeu, "1\n-5\n", 2, 1, 4,
                                      "element count -5 is negative (vector::reserve)"},
                    NegativeCountCase{"NeuBoundary", kNeu, "1\n0\n -2147483648\n", 3, 2, 4,
                                      "boundary count -2147483648 is negative (vector::reserve)"}),
    [](const testing::TestParamInfo<NegativeCountCase>& info) {
      return std::string(info.param.name);
    });

// A path that cannot be opened for reading fails before anything is printed or stored.
struct OpenCase {
  const char* name;
  Format format;
  // A function instead of a fixed path, because the temporary directory exists only once the test
  // is running.
  std::function<std::string(const TempDir&)> makePath;
};

class UnopenablePath : public testing::TestWithParam<OpenCase> {};

// The exception type alone is not enough: the empty output and the empty tables show that the open
// is settled before any message or placeholder node.
TEST_P(UnopenablePath, ThrowsFileNotFoundAndLeavesTheStoreEmpty) {
  const OpenCase& unopenable = GetParam();
  const TempDir dir;
  const std::string path = unopenable.makePath(dir);
  const std::unique_ptr<MeshLoader> reader = makeReader(unopenable.format);
  const CoutCapture capture;
  try {
    reader->LoadMesh(path);
    ADD_FAILURE() << "opened " << path;
  } catch (const FileNotFoundException& error) {
    EXPECT_STREQ(error.what(), "Cannot open file or it does not exist!");
  }
  EXPECT_EQ(capture.text(), "");
  EXPECT_TRUE(reader->Get_Nodes().empty());
  EXPECT_TRUE(reader->Get_FiniteElements().empty());
  EXPECT_TRUE(reader->Get_BFEs().empty());
}

// Only composes a name; nothing is created under it.
std::string missingFile(const TempDir& dir) {
  return dir.path() + "/missing.mesh";
}
// On Linux a directory can be opened read-only and fails only when it is read. A reader that
// relied on the open call alone would report success first, so this case needs its own check.
std::string directory(const TempDir& dir) {
  const std::string path = dir.path() + "/dir.mesh";
  std::filesystem::create_directory(path);
  return path;
}

INSTANTIATE_TEST_SUITE_P(Paths, UnopenablePath,
                         testing::Values(OpenCase{"AneuMissingFile", kAneu, missingFile},
                                         OpenCase{"NeuMissingFile", kNeu, missingFile},
                                         OpenCase{"AneuDirectory", kAneu, directory},
                                         OpenCase{"NeuDirectory", kNeu, directory}),
                         [](const testing::TestParamInfo<OpenCase>& info) {
                           return std::string(info.param.name);
                         });

// Permission bits only bind an ordinary user; root ignores them. So the load runs in a child
// process that first becomes `nobody` when the tests run as root, and reports by exit status.
enum ChildStatus {
  // These values travel as the child's exit status, which keeps only the low eight bits, so they
  // must stay small and distinct.
  kLoaded = 0,
  kNotFound = 1,
  kOtherError = 2,
  kCannotDropPrivileges = 3,
  kDirectoryUnreachable = 4
};

// Returns a ChildStatus. The parent keeps its own user id, since only the child gives up its
// rights and there is no way back from that.
int loadAsOrdinaryUser(Format format, const std::string& dir, const std::string& path) {
  const passwd* const nobody = ::getpwnam("nobody");
  const bool root = ::geteuid() == 0;
  if (root && nobody == nullptr) return kCannotDropPrivileges;
  // When the tests do not run as root these zeros are never used: the child changes its ids only
  // if root is true.
  const uid_t uid = root ? nobody->pw_uid : 0;
  const gid_t gid = root ? nobody->pw_gid : 0;
  // The child gets a copy of whatever is still buffered and could write it a second time, so the
  // buffer is emptied before the fork.
  std::cout.flush();
  const pid_t child = ::fork();
  // Shares the status that makes the caller skip, as no load was attempted.
  if (child < 0) return kCannotDropPrivileges;
  if (child == 0) {
    // Group first: once the user id is dropped, the group can no longer be changed.
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
      ::_exit(kCannotDropPrivileges);
    // Asks whether the new user may search the directory. Without that right the load would fail
    // for a reason unrelated to the mode of the file. access goes by the real user id, which
    // setuid has also changed when called as root.
    if (::access(dir.c_str(), X_OK) != 0) ::_exit(kDirectoryUnreachable);
    // Keeps the child's progress lines out of the test output.
    const CoutCapture silence;
    try {
      // An exception cannot cross to the parent, so each outcome is turned into an exit status.
      // ::_exit leaves at once, without running destructors, so the child does not clean up
      // objects such as the TempDir that the parent still uses.
      makeReader(format)->LoadMesh(path);
      ::_exit(kLoaded);
    } catch (const FileNotFoundException&) {
      ::_exit(kNotFound);
    } catch (...) {
      ::_exit(kOtherError);
    }
  }
  int status = 0;
  // A wait that is interrupted by a signal returns a negative value and is repeated.
  while (::waitpid(child, &status, 0) < 0) {
  }
  // A child killed by a signal has no exit status of its own; it is reported as another error so
  // that a crash cannot pass for a load.
  return WIFEXITED(status) ? WEXITSTATUS(status) : kOtherError;
}

struct PermissionCase {
  const char* name;
  Format format;
  std::filesystem::perms mode;
  ChildStatus expected;
};

class FilePermission : public testing::TestWithParam<PermissionCase> {};

// The steps depend on their order: open up the directory, write the file, restrict the file, then
// load it in the child.
TEST_P(FilePermission, DecidesTheOpenForAnOrdinaryUser) {
  const PermissionCase& permission = GetParam();
  const TempDir dir;
  namespace fs = std::filesystem;
  // Lets other users list and search the directory, so that a child running as nobody can reach
  // the file and only the file's own mode decides.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const bool aneu = permission.format == Format::kAneu;
  const std::string path = dir.write(std::string("mesh") + extensionOf(permission.format),
                                     aneu ? kAneuExample : kNeuExample);
  // Replaces the whole mode, and comes after the write because a read-only file could not be
  // filled by an ordinary user.
  fs::permissions(path, permission.mode);

  const int status = loadAsOrdinaryUser(permission.format, dir.path(), path);
  if (status == kCannotDropPrivileges)
    GTEST_SKIP() << "running as root and cannot become the user nobody (no such user, or no "
                    "right to change the user id), so permission bits would not apply";
  if (status == kDirectoryUnreachable)
    GTEST_SKIP() << "the user nobody cannot reach the temporary directory " << dir.path();
  // Reached only if the child could make its attempt, so a difference here is about the reader and
  // not about the environment.
  EXPECT_EQ(status, permission.expected);
}

// Owner, group and others get the same right in each of these modes. An ordinary user running the
// tests owns the file and is judged by the owner bits, while nobody is normally judged by those
// for others; both must come to the same result.
constexpr auto kReadOnly = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                           std::filesystem::perms::others_read;
constexpr auto kWriteOnly = std::filesystem::perms::owner_write |
                            std::filesystem::perms::group_write |
                            std::filesystem::perms::others_write;
constexpr auto kNoAccess = std::filesystem::perms::none;

// A file that exists but may not be read is expected to raise the same exception as one that is
// missing.
INSTANTIATE_TEST_SUITE_P(
    Modes, FilePermission,
    testing::Values(PermissionCase{"AneuReadOnlyLoads", kAneu, kReadOnly, kLoaded},
                    PermissionCase{"NeuReadOnlyLoads", kNeu, kReadOnly, kLoaded},
                    PermissionCase{"AneuWriteOnlyFails", kAneu, kWriteOnly, kNotFound},
                    PermissionCase{"NeuWriteOnlyFails", kNeu, kWriteOnly, kNotFound},
                    PermissionCase{"AneuNoAccessFails", kAneu, kNoAccess, kNotFound},
                    PermissionCase{"NeuNoAccessFails", kNeu, kNoAccess, kNotFound}),
    [](const testing::TestParamInfo<PermissionCase>& info) {
      return std::string(info.param.name);
    });

// The shipped samples: the single tetrahedra are the worked examples, and each NEU twin holds
// the same mesh as its ANEU file (its boundary records repeat the first id as the fourth).
TEST(SampleMeshes, TetraFilesAreTheWorkedExamples) {
  // The shipped files are compared with the stores written out above, so changing either the
  // samples or the examples means changing both.
  const std::string meshes = testsupport::sourceDir() + "/meshes/";
  EXPECT_EQ(loadFile(kAneu, meshes + "tetra.aneu").store, kAneuExampleStore);
  EXPECT_EQ(loadFile(kNeu, meshes + "tetra.neu").store, kNeuExampleStore);
}

class TwinSamples : public testing::TestWithParam<std::tuple<const char*, const char*>> {};

TEST_P(TwinSamples, HoldTheSameMesh) {
  const std::string root = testsupport::sourceDir() + "/";
  const Store aneu = loadFile(kAneu, root + std::get<0>(GetParam())).store;
  // Not const, unlike its twin: the differences that belong to the format are removed below before
  // the two are compared.
  Store neu = loadFile(kNeu, root + std::get<1>(GetParam())).store;
  // The placeholder and at least eight nodes, so two nearly empty meshes cannot pass as equal.
  EXPECT_GE(aneu.nodes.size(), 9u);
  for (BoundaryRow& bfe : neu.boundary) {
    std::vector<int>& ids = std::get<2>(bfe);
    // Stops the test before ids[3] is read from a record that is too short.
    ASSERT_EQ(ids.size(), 4u);
    // Checks the repeated id before dropping it: {a, b, c, a} becomes {a, b, c}, the form of the
    // ANEU record. The repetition names no new node, so the summit flags need no adjustment.
    EXPECT_EQ(ids[3], ids[0]);
    ids.pop_back();
  }
  // The NEU reader leaves 4 here whatever the mesh, so the field is set to the value expected from
  // the ANEU twin.
  neu.dim = 3;
  EXPECT_EQ(neu, aneu);
  for (const ElementRow& fe : aneu.elements) {
    // Valid ids run from 1, as 0 is the placeholder, up to the table size minus 1, as the size
    // includes the placeholder. With 9 nodes stored the largest id is 8.
    for (const int id : std::get<2>(fe)) {
      EXPECT_GE(id, 1);
      EXPECT_LT(id, static_cast<int>(aneu.nodes.size()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, TwinSamples,
                         testing::Values(std::make_tuple("meshes/cube.aneu", "meshes/cube.neu"),
                                         std::make_tuple("myfile.aneu", "meshes/myfile.neu")));

}  // namespace
