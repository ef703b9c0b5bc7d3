// The program as a user runs it: which path it takes from its arguments, which reader the path
// selects, and how a failed load is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace {

using testsupport::operator<<;  // cases print by name

using testsupport::runProgram;
using testsupport::TempDir;

// Each of these loads in one format only: read as the other format it is malformed. So a run that
// loads the file shows which reader the program chose.
const char* const kAneuOnly = "1 3\n0.5 0.5 0.5\n0 4\n0 3\n";  // as NEU: material id "0.5"
const char* const kNeuOnly = "1\n0\n0\n";  // as ANEU: the node's y coordinate is missing

const char* const kNoArgument = "No files were given, so we will work with one I keep.\n";
const char* const kTooMany =
    "There are too many file locations were given, so we will work with one I keep.\n";
const char* const kUnexpectedFormat = "Error! Unexpected file format!\n";

std::string workingWith(const std::string& path) {
  return "Working with file " + path + "\n";
}
std::string opened(const std::string& path) {
  return "File " + path + " was opened successfully!\n";
}
// The argument line, the reader's three progress lines and the first line of the demonstration.
std::string loadedThenDemonstration(const std::string& argumentLine, const std::string& path) {
  return argumentLine + opened(path) + "Net was loaded successfully!\n" +
         "File was closed successfully!\n" +
         "In case to test, I'll find a finite element made by material 1:\n";
}

struct ProgramCase {
  const char* name;
  std::vector<std::string> args;
  // Files and directories to create, relative to the working directory; the run's parent
  // directory always holds a myfile.aneu for the built-in path "../myfile.aneu".
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> directories;
  std::string out;  // the whole standard output, or only its start when outIsPrefix
  bool outIsPrefix;
  int status;
  // Empty: nothing on standard error. Otherwise the one error line names `failedPath` once and
  // holds this text.
  std::string failedPath = {};
  std::string errorDetail = {};
  unsigned long long memoryLimit = 0;
};

class ProgramRunCase : public testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramRunCase, PrintsAndExitsAsExpected) {
  const ProgramCase& run = GetParam();
  const TempDir root;
  namespace fs = std::filesystem;
  root.write("myfile.aneu", kAneuOnly);
  const fs::path work = fs::path(root.path()) / "work";
  fs::create_directory(work);
  for (const std::string& directory : run.directories) fs::create_directories(work / directory);
  for (const auto& [name, content] : run.files) {
    fs::create_directories((work / name).parent_path());
    root.write("work/" + name, content);
  }

  const auto result =
      runProgram(testsupport::meshprobeBinary(), run.args, work.string(), run.memoryLimit);
  EXPECT_EQ(result.status, run.status) << result.err;
  if (run.outIsPrefix) {
    EXPECT_EQ(result.out.substr(0, run.out.size()), run.out) << result.out;
  } else {
    EXPECT_EQ(result.out, run.out);
  }
  if (run.errorDetail.empty()) {
    EXPECT_EQ(result.err, "");
    return;
  }
  EXPECT_EQ(result.err.rfind("meshprobe: ", 0), 0u) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_EQ(result.err.back(), '\n');
  std::size_t mentions = 0;
  for (std::size_t at = result.err.find(run.failedPath); at != std::string::npos;
       at = result.err.find(run.failedPath, at + 1))
    ++mentions;
  EXPECT_EQ(mentions, 1u) << result.err;
  EXPECT_NE(result.err.find(run.errorDetail), std::string::npos) << result.err;
}

const char* const kCannotOpen = "Cannot open file or it does not exist!";

INSTANTIATE_TEST_SUITE_P(
    Arguments, ProgramRunCase,
    testing::Values(
        ProgramCase{"NoArgumentUsesTheBuiltInPath",
                    {},
                    {},
                    {},
                    loadedThenDemonstration(kNoArgument, "../myfile.aneu"),
                    true,
                    0},
        ProgramCase{"OneNeuArgument",
                    {"meshes/cube.neu"},
                    {{"meshes/cube.neu", kNeuOnly}},
                    {},
                    loadedThenDemonstration(workingWith("meshes/cube.neu"), "meshes/cube.neu"),
                    true,
                    0},
        ProgramCase{"OneAneuArgument",
                    {"mesh.aneu"},
                    {{"mesh.aneu", kAneuOnly}},
                    {},
                    loadedThenDemonstration(workingWith("mesh.aneu"), "mesh.aneu"),
                    true,
                    0},
        // Extra arguments are ignored altogether, even ones that name meshes.
        ProgramCase{"TwoArgumentsUseTheBuiltInPath",
                    {"a.neu", "b.neu"},
                    {{"a.neu", kNeuOnly}, {"b.neu", kNeuOnly}},
                    {},
                    loadedThenDemonstration(kTooMany, "../myfile.aneu"),
                    true,
                    0},
        ProgramCase{"ThreeArgumentsUseTheBuiltInPath",
                    {"x", "y", "z"},
                    {},
                    {},
                    loadedThenDemonstration(kTooMany, "../myfile.aneu"),
                    true,
                    0},
        // The format texts are searched anywhere in the path, ".aneu" first.
        ProgramCase{"AneuInsideTheName",
                    {"model.aneu.old"},
                    {{"model.aneu.old", kAneuOnly}},
                    {},
                    loadedThenDemonstration(workingWith("model.aneu.old"), "model.aneu.old"),
                    true,
                    0},
        ProgramCase{"NeuInsideTheName",
                    {"cube.neutral"},
                    {{"cube.neutral", kNeuOnly}},
                    {},
                    loadedThenDemonstration(workingWith("cube.neutral"), "cube.neutral"),
                    true,
                    0},
        ProgramCase{"AneuFileInNeuDirectory",
                    {"dir.neu/mesh.aneu"},
                    {{"dir.neu/mesh.aneu", kAneuOnly}},
                    {},
                    loadedThenDemonstration(workingWith("dir.neu/mesh.aneu"), "dir.neu/mesh.aneu"),
                    true,
                    0},
        ProgramCase{"NeuFileInAneuDirectory",
                    {"old.aneu/mesh.neu"},
                    {{"old.aneu/mesh.neu", kAneuOnly}},
                    {},
                    loadedThenDemonstration(workingWith("old.aneu/mesh.neu"), "old.aneu/mesh.neu"),
                    true,
                    0},
        // No reader: the existing file is not even opened, and the run still ends with 0.
        ProgramCase{"UpperCaseExtension",
                    {"mesh.ANEU"},
                    {{"mesh.ANEU", kAneuOnly}},
                    {},
                    workingWith("mesh.ANEU") + kUnexpectedFormat,
                    false,
                    0},
        ProgramCase{"OtherExtension",
                    {"mesh.txt"},
                    {{"mesh.txt", kNeuOnly}},
                    {},
                    workingWith("mesh.txt") + kUnexpectedFormat,
                    false,
                    0},
        ProgramCase{"EmptyArgument", {""}, {}, {}, workingWith("") + kUnexpectedFormat, false, 0},
        // Failed loads: one line on standard error, status 1, no demonstration.
        ProgramCase{"MissingAneuFile",
                    {"missing.aneu"},
                    {},
                    {},
                    workingWith("missing.aneu"),
                    false,
                    1,
                    "missing.aneu",
                    kCannotOpen},
        ProgramCase{"MissingNeuFile",
                    {"missing.neu"},
                    {},
                    {},
                    workingWith("missing.neu"),
                    false,
                    1,
                    "missing.neu",
                    kCannotOpen},
        ProgramCase{"DirectoryArgument",
                    {"dir.neu"},
                    {},
                    {"dir.neu"},
                    workingWith("dir.neu"),
                    false,
                    1,
                    "dir.neu",
                    kCannotOpen},
        ProgramCase{"MalformedAneu",
                    {"bad.aneu"},
                    {{"bad.aneu", "1 3\n0 x 0\n"}},
                    {},
                    workingWith("bad.aneu") + opened("bad.aneu"),
                    false,
                    1,
                    "bad.aneu",
                    "bad.aneu:2:3: expected y coordinate of node 1, found \"x\""},
        ProgramCase{"TruncatedNeu",
                    {"short.neu"},
                    {{"short.neu", "3\n0 0 0\n"}},
                    {},
                    workingWith("short.neu") + opened("short.neu"),
                    false,
                    1,
                    "short.neu",
                    "short.neu:3:1: expected x coordinate of node 2, found end of file"},
        ProgramCase{"NegativeElementCount",
                    {"negative.neu"},
                    {{"negative.neu", "1\n-4\n"}},
                    {},
                    workingWith("negative.neu") + opened("negative.neu"),
                    false,
                    1,
                    "negative.neu",
                    "-4"},
        // With the address space capped far below what the announced counts would reserve, the
        // run still ends with the format error and not with an allocation failure.
        ProgramCase{"HugeCountsInASmallFile",
                    {"huge.aneu"},
                    {{"huge.aneu", "1 3\n0 0 0\n2147483647 2147483647\n"}},
                    {},
                    workingWith("huge.aneu") + opened("huge.aneu"),
                    false,
                    1,
                    "huge.aneu",
                    "huge.aneu:4:1: expected material id of element 0, found end of file",
                    256ULL << 20}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

}  // namespace
