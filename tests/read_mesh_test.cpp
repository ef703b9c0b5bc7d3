// Quiet loading for library users: meshprobe::readMesh and the readers' LoadMesh with a progress
// stream. They fill the store exactly as LoadMesh does and keep standard output untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "meshprobe/AneuMeshLoader.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/NeuMeshLoader.h"
#include "meshprobe/ReadMesh.h"

namespace meshprobe {

// CTest shows a format by its name, not by its bytes.
void PrintTo(StoreFormat format, std::ostream* out) {
  *out << (format == StoreFormat::Aneu ? "Aneu" : "Neu");
}

}  // namespace meshprobe

namespace {

using testsupport::operator<<;  // cases print by name

using meshprobe::StoreFormat;
using testsupport::CoutCapture;
using testsupport::TempDir;

// One tetrahedron with one boundary triangle for each reader. The ANEU headers hold two numbers,
// the rows and the values per row: "4 3" is 4 nodes of 3 coordinates, and "1 4" is one element of
// 4 node ids after its material 5. The NEU headers hold one number, and its first is one more than
// the node rows that follow: 5 for 4 here, and 3 for 2 in "bad.neu" below.
const char* const kAneuTetra = "4 3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 4\n5 1 2 3 4\n1 3\n7 1 2 4\n";
const char* const kNeuTetra = "5\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1\n5 1 2 3 4\n1\n7 1 2 4 3\n";

std::unique_ptr<MeshLoader> makeReader(StoreFormat format) {
  if (format == StoreFormat::Aneu) return std::make_unique<AneuMeshLoader>();
  return std::make_unique<NeuMeshLoader>();
}

// A pointer cast gives null on a mismatch instead of throwing, so the wrong reader shows as a
// plain false.
bool isReaderOf(const MeshLoader& loader, StoreFormat format) {
  if (format == StoreFormat::Aneu) return dynamic_cast<const AneuMeshLoader*>(&loader) != nullptr;
  return dynamic_cast<const NeuMeshLoader*>(&loader) != nullptr;
}

// Every field that a load sets, as plain values that compare and print.
using NodeRow = std::tuple<int, double, double, double, bool>;
using ElementRow = std::tuple<int, int, std::vector<int>>;
using BoundaryRow = std::tuple<int, int, std::vector<int>>;
using Tables = std::tuple<std::vector<NodeRow>, std::vector<ElementRow>, std::vector<BoundaryRow>>;

// Rows keep the order of the tables, so two loads compare equal only if the order agrees as well.
// Coordinates are compared exactly, which is sound here because both loads read the same text.
Tables tablesOf(MeshLoader& loader) {
  Tables tables;
  for (const Node& node : loader.Get_Nodes())
    std::get<0>(tables).emplace_back(node.id, node.x, node.y, node.z, node.is_summit);
  for (const FiniteElement& fe : loader.Get_FiniteElements())
    std::get<1>(tables).emplace_back(fe.fe_id, fe.mat_id, fe.nodes_id);
  for (const BoundaryFiniteElement& bfe : loader.Get_BFEs())
    std::get<2>(tables).emplace_back(bfe.bfe_id, bfe.border_id, bfe.nodes_id);
  return tables;
}

// The tables that the reader of `format` leaves after LoadMesh, the way the program loads.
Tables loadedByLoadMesh(StoreFormat format, const std::string& path) {
  const std::unique_ptr<MeshLoader> reader = makeReader(format);
  // The plain LoadMesh reports on standard output, so its lines are caught here. Callers may hold
  // a capture of their own at the time; they check its text before they call this function.
  const CoutCapture progress;
  reader->LoadMesh(path);
  return tablesOf(*reader);
}

// A mesh file to load, the format argument given to readMesh, and the reader it must pick.
struct QuietCase {
  const char* name;
  // A function, not a path, because the cases are built when the suite is registered, while the
  // temporary directory exists only inside a running test.
  std::function<std::string(const TempDir&)> makePath;
  // nullopt leaves the choice to the path; a value overrides whatever the path would select.
  std::optional<StoreFormat> format;
  StoreFormat expected;
};

class QuietLoad : public testing::TestWithParam<QuietCase> {};

TEST_P(QuietLoad, FillsTheTablesOfLoadMeshAndPrintsNothing) {
  const QuietCase& quiet = GetParam();
  const TempDir dir;
  const std::string path = quiet.makePath(dir);
  const CoutCapture capture;
  const std::unique_ptr<MeshLoader> loaded = meshprobe::readMesh(path, quiet.format);
  // Checked before the comparison load below, so that nothing but readMesh can have written to the
  // capture.
  EXPECT_EQ(capture.text(), "");
  // The lines below dereference the pointer, so a null result has to end the test here.
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(isReaderOf(*loaded, quiet.expected));
  const Tables tables = tablesOf(*loaded);
  // Two empty stores would compare equal and prove nothing, so the load must have produced nodes.
  EXPECT_FALSE(std::get<0>(tables).empty());
  EXPECT_EQ(tables, loadedByLoadMesh(quiet.expected, path));
}

// The temporary directory goes unused: samples are read in place. The name is joined below
// "meshes", so "../myfile.aneu" reaches the directory above it.
std::function<std::string(const TempDir&)> sample(const std::string& name) {
  return [name](const TempDir&) { return testsupport::sourceDir() + "/meshes/" + name; };
}

std::function<std::string(const TempDir&)> written(const std::string& name, const char* text) {
  // `name` is copied into the function, but `text` stays a pointer, so it must outlive the
  // registration of the tests, as the constants and literals used here do.
  return [name, text](const TempDir& dir) { return dir.write(name, text); };
}

// A mesh in a directory whose own name selects a reader.
std::function<std::string(const TempDir&)> inDirectory(const std::string& directory,
                                                       const std::string& name, const char* text) {
  return [=](const TempDir& dir) {
    // The directory has to exist before the file is written into it.
    std::filesystem::create_directory(dir.path() + "/" + directory);
    return dir.write(directory + "/" + name, text);
  };
}

// In each row the contents fit the expected reader, not always the name: "mesh.aneu.neu" holds
// ANEU text. The whole path is searched, so in "meshes.aneu/tetra.neu" the directory decides for
// ANEU although the file's own name ends in ".neu".
INSTANTIATE_TEST_SUITE_P(
    Paths, QuietLoad,
    testing::Values(
        QuietCase{"AneuSampleByName", sample("cube.aneu"), std::nullopt, StoreFormat::Aneu},
        QuietCase{"NeuSampleByName", sample("cube.neu"), std::nullopt, StoreFormat::Neu},
        QuietCase{"DemonstrationSample", sample("../myfile.aneu"), std::nullopt, StoreFormat::Aneu},
        // ".aneu" wins wherever it stands, as in the program's choice.
        QuietCase{"AneuBeforeNeuInTheName", written("mesh.neu.aneu", kAneuTetra), std::nullopt,
                  StoreFormat::Aneu},
        QuietCase{"AneuInTheMiddleOfTheName", written("mesh.aneu.neu", kAneuTetra), std::nullopt,
                  StoreFormat::Aneu},
        QuietCase{"AneuDirectoryNeuFile", inDirectory("meshes.aneu", "tetra.neu", kAneuTetra),
                  std::nullopt, StoreFormat::Aneu},
        // An explicit format needs no name that selects it, and overrides one that does.
        QuietCase{"AneuExplicitPlainName", written("tetra.txt", kAneuTetra), StoreFormat::Aneu,
                  StoreFormat::Aneu},
        QuietCase{"NeuExplicitPlainName", written("tetra", kNeuTetra), StoreFormat::Neu,
                  StoreFormat::Neu},
        QuietCase{"NeuExplicitOverAneuName", written("tetra.aneu", kNeuTetra), StoreFormat::Neu,
                  StoreFormat::Neu},
        QuietCase{"AneuExplicitOverNeuName", written("tetra.neu", kAneuTetra), StoreFormat::Aneu,
                  StoreFormat::Aneu}),
    [](const testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

// A path as bare text and the format it selects. No file is created for these rows, so the answer
// has to come from the characters alone; nullopt means that no reader fits.
struct NameCase {
  const char* name;
  const char* path;
  std::optional<StoreFormat> expected;
};

class FormatOfPath : public testing::TestWithParam<NameCase> {};

TEST_P(FormatOfPath, IsTheProgramsChoice) {
  EXPECT_EQ(meshprobe::storeFormatOf(GetParam().path), GetParam().expected);
}

// "mesh.aneu" does not contain ".neu", as the "a" stands between the dot and "neu"; only a path
// such as "mesh.neu.aneu" holds both, and there the order of the two checks matters.
INSTANTIATE_TEST_SUITE_P(
    Names, FormatOfPath,
    testing::Values(NameCase{"Aneu", "mesh.aneu", StoreFormat::Aneu},
                    NameCase{"Neu", "mesh.neu", StoreFormat::Neu},
                    NameCase{"AneuAnywhere", "a.aneu.b", StoreFormat::Aneu},
                    NameCase{"NeuInDirectory", "run.neu/mesh", StoreFormat::Neu},
                    NameCase{"AneuFirst", "mesh.neu.aneu", StoreFormat::Aneu},
                    // Case matters, and "neu" without its dot selects nothing.
                    NameCase{"UpperCase", "MESH.ANEU", std::nullopt},
                    NameCase{"NoDot", "aneu", std::nullopt},
                    NameCase{"OtherExtension", "mesh.msh", std::nullopt},
                    NameCase{"Empty", "", std::nullopt}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// A load that fails: the documented exception, and still nothing on standard output.
enum class Failure { kNotFound, kFormat, kLength, kNoReader };

// A load that must fail, the exception type it must end in, and the text to look for; `format`
// works as in QuietCase.
struct FailCase {
  const char* name;
  std::function<std::string(const TempDir&)> makePath;
  std::optional<StoreFormat> format;
  Failure failure;
  // What the message holds after the path.
  std::string detail;
};

class FailedQuietLoad : public testing::TestWithParam<FailCase> {};

// Turns the exception into a value that the table can hold, and hands its text back through
// `message`. Handlers are tried from the top, so the two mesh exceptions stand before the standard
// ones and are recognised first.
Failure failureOf(const std::string& path, std::optional<StoreFormat> format,
                  std::string& message) {
  try {
    meshprobe::readMesh(path, format);
  } catch (const FileNotFoundException& error) {
    message = error.what();
    return Failure::kNotFound;
  } catch (const MeshFormatError& error) {
    message = error.what();
    return Failure::kFormat;
  } catch (const std::length_error& error) {
    message = error.what();
    return Failure::kLength;
  } catch (const std::invalid_argument& error) {
    message = error.what();
    return Failure::kNoReader;
  }
  // Reached only when readMesh returned. This throw stands outside the try block, so it leaves the
  // function and fails the test instead of passing for one of the expected failures.
  throw std::logic_error("readMesh loaded " + path);
}

TEST_P(FailedQuietLoad, ThrowsTheDocumentedTypeAndPrintsNothing) {
  const FailCase& failed = GetParam();
  const TempDir dir;
  const std::string path = failed.makePath(dir);
  const CoutCapture capture;
  std::string message;
  EXPECT_EQ(failureOf(path, failed.format, message), failed.failure) << message;
  // The message for a missing file is fixed and carries no path, so it is compared whole. The
  // others must begin with the path, and the detail is searched for after that.
  if (failed.failure == Failure::kNotFound) {
    EXPECT_EQ(message, failed.detail);
  } else {
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with the path.
    EXPECT_EQ(message.rfind(path, 0), 0u) << message;
    EXPECT_NE(message.find(failed.detail), std::string::npos) << message;
  }
  // Checked after the failure, so a progress line written before the exception would show up here.
  EXPECT_EQ(capture.text(), "");
}

// Nothing is written in the fresh directory, so the path is well formed but names no file.
std::function<std::string(const TempDir&)> missing(const std::string& name) {
  return [name](const TempDir& dir) { return dir.path() + "/" + name; };
}

// Positions are line and column, both from 1: in "bad.aneu" the third line is "1 abc 1" and "abc"
// starts in column 3. Nodes and the ids within an element are counted from 1 but elements from 0,
// so "x" in "5 1 2 x 4" is node id 3 of element 0. In "neg.aneu" the count parses as a number, so
// -5 is a length error and not a format error.
INSTANTIATE_TEST_SUITE_P(
    Errors, FailedQuietLoad,
    testing::Values(FailCase{"MissingAneu", missing("none.aneu"), std::nullopt, Failure::kNotFound,
                             "Cannot open file or it does not exist!"},
                    FailCase{"MissingNeuExplicit", missing("none"), StoreFormat::Neu,
                             Failure::kNotFound, "Cannot open file or it does not exist!"},
                    FailCase{"MalformedAneu", written("bad.aneu", "2 3\n0 0 0\n1 abc 1\n"),
                             std::nullopt, Failure::kFormat,
                             ":3:3: expected y coordinate of node 2, found \"abc\""},
                    FailCase{"MalformedNeu", written("bad.neu", "3\n0 0 0\n1 0 0\n1\n5 1 2 x 4\n"),
                             std::nullopt, Failure::kFormat,
                             ":5:7: expected node id 3 of element 0, found \"x\""},
                    // The NEU text read as ANEU: its element header lacks the second value.
                    FailCase{"NeuTextReadAsAneu", written("tetra.neu", kNeuTetra),
                             StoreFormat::Aneu, Failure::kFormat, "expected"},
                    FailCase{"NegativeElementCount", written("neg.aneu", "0 3\n-5 4\n"),
                             std::nullopt, Failure::kLength, "element count -5 is negative"},
                    // A path that selects no reader is refused before the file is even opened.
                    FailCase{"NoReaderForTheName", written("tetra.msh", kAneuTetra), std::nullopt,
                             Failure::kNoReader, ": no reader for this path"},
                    FailCase{"NoReaderForAMissingFile", missing("none.txt"), std::nullopt,
                             Failure::kNoReader, ": no reader for this path"}),
    [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

// LoadMesh with a progress stream: the three lines go there instead of standard output, or
// nowhere for nullptr; the tables are those of the plain LoadMesh.
class ProgressStream : public testing::TestWithParam<StoreFormat> {};

// The overload with a stream is called on the concrete reader, hence the casts. `format` must be
// the one the reader was made for: a reference cast that does not fit throws std::bad_cast.
void loadWithProgress(MeshLoader& reader, StoreFormat format, const std::string& path,
                      std::ostream* progress) {
  if (format == StoreFormat::Aneu) {
    dynamic_cast<AneuMeshLoader&>(reader).LoadMesh(path, progress);
  } else {
    dynamic_cast<NeuMeshLoader&>(reader).LoadMesh(path, progress);
  }
}

// Each reader gets the tetrahedron in its own format, since neither text suits both.
std::string tetraPath(const TempDir& dir, StoreFormat format) {
  if (format == StoreFormat::Aneu) return dir.write("tetra.aneu", kAneuTetra);
  return dir.write("tetra.neu", kNeuTetra);
}

TEST_P(ProgressStream, TakesTheThreeLinesInsteadOfStandardOutput) {
  const TempDir dir;
  const std::string path = tetraPath(dir, GetParam());
  const std::unique_ptr<MeshLoader> reader = makeReader(GetParam());
  std::ostringstream progress;
  const CoutCapture capture;
  loadWithProgress(*reader, GetParam(), path, &progress);
  // Both streams are checked before the comparison load, which runs the plain LoadMesh and its
  // standard output lines.
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(progress.str(), "File " + path +
                                " was opened successfully!\nNet was loaded successfully!\n"
                                "File was closed successfully!\n");
  EXPECT_EQ(tablesOf(*reader), loadedByLoadMesh(GetParam(), path));
}

// A null stream means silence, not a return to standard output: the capture stays empty and the
// tables are still filled as usual.
TEST_P(ProgressStream, NullptrSilencesTheLoad) {
  const TempDir dir;
  const std::string path = tetraPath(dir, GetParam());
  const std::unique_ptr<MeshLoader> reader = makeReader(GetParam());
  const CoutCapture capture;
  loadWithProgress(*reader, GetParam(), path, nullptr);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(tablesOf(*reader), loadedByLoadMesh(GetParam(), path));
}

// A load that stops part-way has said only that the file opened, to the stream it was given.
TEST_P(ProgressStream, HoldsOnlyTheOpenLineWhenTheLoadFails) {
  const TempDir dir;
  // One text serves both readers, as "abc" is no number in either format. The name needs no
  // extension because the reader is made from the parameter, not chosen by the path.
  const std::string path = dir.write("bad", "2 3\n0 0 0\n1 abc 1\n");
  const std::unique_ptr<MeshLoader> reader = makeReader(GetParam());
  std::ostringstream progress;
  const CoutCapture capture;
  EXPECT_THROW(loadWithProgress(*reader, GetParam(), path, &progress), MeshFormatError);
  EXPECT_EQ(capture.text(), "");
  // The lines for loading and closing are absent, so a caller can tell from the stream that the
  // load did not finish.
  EXPECT_EQ(progress.str(), "File " + path + " was opened successfully!\n");
}

INSTANTIATE_TEST_SUITE_P(Readers, ProgressStream,
                         testing::Values(StoreFormat::Aneu, StoreFormat::Neu),
                         [](const testing::TestParamInfo<StoreFormat>& info) {
                           // PrintToString finds the PrintTo in namespace meshprobe through the
                           // enum's own namespace and yields "Aneu" or "Neu". Without it the value
                           // would print as bytes, which is no valid test name.
                           return testing::PrintToString(info.param);
                         });

}  // namespace
