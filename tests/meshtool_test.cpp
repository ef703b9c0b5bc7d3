// meshtool as a user runs it: a table of runs with their exit status and output, checks of
// meshgen boxes, refinement and conversion round trips, and output files after failed runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "meshprobe/MeshLoader.h"

namespace {

using nlohmann::json;
using testsupport::entriesOf;
using testsupport::ProgramRun;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;

std::string meshtoolBinary() {
  return MESHTOOL_BINARY;
}

std::string meshgenBinary() {
  return MESHGEN_BINARY;
}

// The directory that {meshes} stands for in the tables below.
std::string samples() {
  return testsupport::sourceDir() + "/meshes";
}

// Replaces {meshes} and {tmp} in an argument.
std::string expand(std::string text, const std::string& tmp) {
  // An argument without a placeholder, such as "--json", comes back unchanged.
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{meshes}", samples()},
                                   std::pair<std::string, std::string>{"{tmp}", tmp}}) {
    // The search starts again from the front after each replacement, so several placeholders in
    // one text are handled. A value must not contain its own key, or the loop would not end.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key))
      text.replace(at, key.size(), value);
  }
  return text;
}

ProgramRun meshtool(const std::vector<std::string>& args) {
  return runProgram(meshtoolBinary(), args);
}

// Small files beside each run: a malformed mesh, a valid one without a known extension, and
// the refined cube.
void writeFixtures(const TempDir& dir) {
  dir.write("bad.aneu", "4 3\n0 0 0\n1 0 0\n0 1 0\n0 0 x\n");
  // The same bytes as cube.aneu under an extension that names no format: info refuses it by itself
  // and reads it with --from aneu.
  dir.write("cube.txt", readFile(samples() + "/cube.aneu"));
  // Valid as ANEU, with material -1. It is the input for the case where MSH cannot hold the mesh.
  dir.write("negative-material.aneu", "4 3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 4\n-1 2 1 3 4\n0 3\n");
  // Its content hardly matters: the extension names a format that meshtool writes but does not
  // read.
  dir.write("in.vtu", "<VTKFile/>\n");
  // Cells of every dimension, and kinds that ANEU, NEU and TetGen cannot hold.
  const std::string nodes =
      "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n8\n1 0 0 0\n2 1 0 0\n3 0 1 0\n"
      "4 0 0 1\n5 0 0 2\n6 1 0 2\n7 0 1 2\n8 1 1 0\n$EndNodes\n";
  // One cell of each kind. A record is id, type, number of tags, tags, nodes: "2 6 2 1 1 1 2 3 5 6
  // 7" is element 2 of type 6, a prism, with two tags and six nodes. The counts and the dropped
  // kinds in kRuns come from these six records, so a change here must be made there too.
  dir.write("mixed.msh", nodes +
                             "$Elements\n6\n1 4 2 1 1 1 2 3 4\n2 6 2 1 1 1 2 3 5 6 7\n"
                             "3 2 2 2 2 1 2 4\n4 3 2 3 3 1 2 8 3\n5 1 2 4 4 1 2\n6 15 2 5 5 1\n"
                             "$EndElements\n");
  // One tetrahedron and two lines. Unlike prisms and quadrangles, lines are dropped with a note
  // instead of making convert refuse the mesh.
  dir.write("lines.msh", nodes +
                             "$Elements\n3\n1 4 2 1 1 1 2 3 4\n2 1 2 4 4 1 2\n"
                             "3 1 2 4 4 2 3\n$EndElements\n");
  dir.write("readonly.aneu", "unchanged\n");
  // Replaces the whole mode, so the owner's write bit goes as well. It has to come after the write
  // above.
  std::filesystem::permissions(dir.path() + "/readonly.aneu",
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::group_read |
                                   std::filesystem::perms::others_read);
  // No tetrahedron or triangle at all, so --only-tetrahedra leaves nothing to write.
  dir.write("prism.msh", nodes + "$Elements\n1\n1 6 2 1 1 1 2 3 5 6 7\n$EndElements\n");
  // MSH with physical names, as gmsh writes them: node 1 to 3 on border 7 "Bottom".
  dir.write("named.msh",
            "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$PhysicalNames\n2\n2 7 \"Bottom\"\n"
            "3 5 \"The volume\"\n$EndPhysicalNames\n$Nodes\n4\n1 0 0 0\n2 1 0 0\n3 0 1 0\n"
            "4 0 0 1\n$EndNodes\n$Elements\n2\n1 2 2 7 1 1 3 2\n2 4 2 5 1 1 2 3 4\n"
            "$EndElements\n");
  // The element names node 9 in a table of four nodes.
  dir.write("undefined.aneu", "4 3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 4\n1 1 2 3 9\n0 3\n");
  // Has no lonely.node beside it, and the error has to name that absent file rather than the .ele.
  dir.write("lonely.ele", "0 4 0\n");
  // A directory whose name has a mesh extension, so the format is known and the failure comes from
  // opening it.
  std::filesystem::create_directory(dir.path() + "/folder.aneu");
  // The quadratic mesh is made by the program under test, so if refine breaks, every test that
  // calls this function reports it.
  const ProgramRun refine =
      meshtool({"refine", samples() + "/cube.aneu", "-o", dir.path() + "/refined.aneu"});
  // ASSERT works only in a function that returns void, and it leaves just this function: the
  // calling test goes on with the failure recorded.
  ASSERT_EQ(refine.status, 0) << refine.err;
}

// Exact compares all of standard output; Contains asks for the text anywhere in it, for reports of
// which a case checks one part.
enum class Match { Exact, Contains };

struct RunCase {
  const char* name;
  std::vector<std::string> args;
  // 0 is success, 1 a failure at work and 2 a wrong command line. Besides being compared, the
  // value selects the checks on the form of standard error.
  int status;
  // May hold {meshes} and {tmp}, which are replaced just as in the arguments.
  std::string out;
  Match match;
  // Compared as a prefix: a text that ends in a newline fixes the whole first line, while one that
  // stops earlier leaves the rest of the message open.
  std::string errStart;  // empty: standard error stays empty
};

// Lets GoogleTest name the case in a failure instead of printing the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const RunCase& run) {
  return out << run.name;
}

class MeshtoolRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(MeshtoolRun, ExitsAndPrintsAsExpected) {
  const RunCase& expected = GetParam();
  const TempDir dir;
  // Each case has its own directory with fresh fixtures, so no run sees what another one wrote.
  writeFixtures(dir);
  std::vector<std::string> args;
  for (const std::string& arg : expected.args) args.push_back(expand(arg, dir.path()));
  const ProgramRun run = meshtool(args);
  EXPECT_EQ(run.status, expected.status) << run.err;
  const std::string out = expand(expected.out, dir.path());
  if (expected.match == Match::Exact) {
    EXPECT_EQ(run.out, out);
  } else {
    EXPECT_NE(run.out.find(out), std::string::npos) << run.out;
  }
  const std::string errStart = expand(expected.errStart, dir.path());
  // A case without an expected message demands silence, so a stray warning fails it even when
  // status and output are right.
  if (errStart.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    // substr is cut short when standard error is shorter than the expected text, so that case
    // compares unequal rather than throwing.
    EXPECT_EQ(run.err.substr(0, errStart.size()), errStart) << run.err;
  }
  // A usage error is one line and the usage.
  if (expected.status == 2) {
    EXPECT_NE(run.err.find("\nusage: meshtool "), std::string::npos) << run.err;
    // The searched text begins with the newline before "usage:". If that is also the first newline
    // of all, the message above it is a single line.
    EXPECT_EQ(run.err.find('\n'), run.err.find("\nusage: "));
  }
  // Every other failure is exactly one line.
  if (expected.status == 1 && !errStart.empty()) {
    // Cases with status 1 and no expected message are left out: check exits 1 for an invalid mesh
    // but puts its report on standard output.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// Defined before kRuns, which copies it: objects at namespace scope in one file are initialised in
// the order they are written.
const std::string kCube = "{meshes}/cube.aneu";

// Element ids in the query answers count from 0, node ids from 1. The cube has 8 nodes and 6
// tetrahedra; their 24 faces are 12 open ones and 6 interior ones counted twice. Some cases
// combine an absent input with an unusable output: the message must name the output, which shows
// that it is checked before anything is read. 2147483648 is one more than a 32-bit id can hold.
const RunCase kRuns[] = {
    {"InfoCountsByKind",
     {"info", "{tmp}/mixed.msh"},
     0,
     "elements: 2 (1 tetrahedron and 1 prism)\nboundary elements: 2 (1 triangle and 1 "
     "quadrangle)\nlines: 1\nvertices: 1\n",
     Match::Contains,
     ""},
    {"ConvertRefusesWhatAneuCannotHold",
     {"convert", "{tmp}/mixed.msh", "-o", "{tmp}/out.aneu"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/out.aneu: ANEU holds tetrahedra and triangles; this mesh also has 1 "
     "prism and 1 quadrangle (--only-tetrahedra writes the rest)\n"},
    {"ConvertOnlyTetrahedraSaysWhatItDropped",
     {"convert", "{tmp}/mixed.msh", "-o", "{tmp}/out.ele", "--only-tetrahedra"},
     0,
     "",
     Match::Exact,
     "meshtool: {tmp}/out.ele: dropped 1 prism, 1 quadrangle, 1 line and 1 vertex, which "
     "TetGen cannot hold\n"},
    {"ConvertDropsLinesWithOneLine",
     {"convert", "{tmp}/lines.msh", "-o", "{tmp}/out.neu"},
     0,
     "",
     Match::Exact,
     "meshtool: {tmp}/out.neu: dropped 2 lines, which NEU cannot hold\n"},
    {"ConvertDropsLinesQuietly",
     {"convert", "{tmp}/lines.msh", "-o", "{tmp}/out.neu", "--quiet"},
     0,
     "",
     Match::Exact,
     ""},
    {"ConvertWritesNoEmptyMesh",
     {"convert", "{tmp}/prism.msh", "-o", "{tmp}/out.aneu", "--only-tetrahedra"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/out.aneu: nothing written: ANEU holds none of this mesh's cells (1 "
     "prism)\n"},
    {"ConvertRefusesAWriteProtectedTargetBeforeReading",
     {"convert", "{tmp}/missing.msh", "-o", "{tmp}/readonly.aneu"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/readonly.aneu: cannot write: Permission denied\n"},
    {"ConvertKeepsEveryKindInMsh",
     {"convert", "{tmp}/mixed.msh", "-o", "{tmp}/out.msh", "--msh", "2.2"},
     0,
     "",
     Match::Exact,
     ""},
    {"Version", {"--version"}, 0, "meshtool 0.2.0\n", Match::Exact, ""},
    {"Help", {"--help"}, 0, "Subcommands:", Match::Contains, ""},
    {"SubcommandHelp", {"query", "--help"}, 0, "Usage: meshtool query", Match::Contains, ""},
    {"NoSubcommand",
     {},
     2,
     "",
     Match::Exact,
     "meshtool: no subcommand given (info, check, quality, query, refine, convert or partition)\n"},
    {"UnknownSubcommand",
     {"inspect", kCube},
     2,
     "",
     Match::Exact,
     "meshtool: unknown subcommand \"inspect\"\n"},
    {"UnknownOption",
     {"info", "--bogus", kCube},
     2,
     "",
     Match::Exact,
     "meshtool: The following argument was not expected: --bogus\n"},
    // Missing arguments are named in words, not by their placeholders in the usage.
    {"MissingMesh", {"check"}, 2, "", Match::Exact, "meshtool: no mesh file given\n"},
    {"MissingOutput",
     {"convert", kCube},
     2,
     "",
     Match::Exact,
     "meshtool: no output file given: name it after the input file, or with -o\n"},
    {"MissingQuery",
     {"query", kCube},
     2,
     "",
     Match::Exact,
     "meshtool: no query given (material, nodes, edge, border, border-nodes, neighbours)\n"},
    {"MissingIds",
     {"query", kCube, "material"},
     2,
     "",
     Match::Exact,
     "meshtool: query: material takes 1 id, got 0\n"},
    // The output as the argument after the input, as meshio convert takes it, or with -o.
    {"ConvertOutputAfterInput",
     {"convert", kCube, "-", "--to", "neu"},
     0,
     "9\n0 0 0\n1 0 0\n",
     Match::Contains,
     ""},
    {"RefineOutputAfterInput",
     {"refine", kCube, "-", "--to", "aneu"},
     0,
     "27 3\n",
     Match::Contains,
     ""},
    {"TwoOutputs",
     {"convert", kCube, "{tmp}/a.msh", "-o", "{tmp}/b.msh"},
     2,
     "",
     Match::Exact,
     "meshtool: two output files given ({tmp}/a.msh and -o {tmp}/b.msh): give one\n"},
    // A writing option that the output's format does not take is refused, not ignored.
    {"BinaryToVtu",
     {"convert", kCube, "{tmp}/x.vtu", "--binary"},
     2,
     "",
     Match::Exact,
     "meshtool: --binary does not apply to VTU output, which takes --compress, --ascii, "
     "--no-boundary\n"},
    {"CompressToMsh",
     {"convert", kCube, "-o", "{tmp}/x.msh", "--compress"},
     2,
     "",
     Match::Exact,
     "meshtool: --compress does not apply to MSH output, which takes --msh, --binary\n"},
    {"MshVersionToVtu",
     {"refine", kCube, "{tmp}/x.vtu", "--msh", "2.2"},
     2,
     "",
     Match::Exact,
     "meshtool: --msh does not apply to VTU output"},
    {"NoBoundaryToStandardOutputAsAneu",
     {"convert", kCube, "-", "--no-boundary"},
     2,
     "",
     Match::Exact,
     "meshtool: --no-boundary does not apply to ANEU output, which takes no writing options\n"},
    {"AsciiToVtu",
     {"convert", kCube, "-", "--to", "vtu", "--ascii", "--no-boundary"},
     0,
     "format=\"ascii\"",
     Match::Contains,
     ""},
    {"BinaryMsh22",
     {"convert", kCube, "-", "--to", "msh", "--msh", "2.2", "--binary"},
     0,
     "$MeshFormat\n2.2 1 8\n",
     Match::Contains,
     ""},
    {"UnknownFormatName",
     {"convert", kCube, "-o", "{tmp}/x", "--to", "stl"},
     2,
     "",
     Match::Exact,
     "meshtool: --to: "},
    {"MshVersionUnknown",
     {"convert", kCube, "-o", "{tmp}/x.msh", "--msh", "3"},
     2,
     "",
     Match::Exact,
     "meshtool: --msh: "},
    {"CompressAndAscii",
     {"convert", kCube, "-o", "{tmp}/x.vtu", "--compress", "--ascii"},
     2,
     "",
     Match::Exact,
     "meshtool: "},
    {"QueryWrongCount",
     {"query", kCube, "nodes", "1", "2"},
     2,
     "",
     Match::Exact,
     "meshtool: query: nodes takes 3 ids, got 2\n"},
    {"QueryUnknownKind",
     {"query", kCube, "colour", "1"},
     2,
     "",
     Match::Exact,
     "meshtool: query: unknown query colour"},
    {"QueryNotANumber",
     {"query", kCube, "nodes", "1", "2", "1x"},
     2,
     "",
     Match::Exact,
     "meshtool: query: expected a 32-bit integer id, found 1x\n"},
    {"QueryTooLarge",
     {"query", kCube, "border", "2147483648"},
     2,
     "",
     Match::Exact,
     "meshtool: query: expected a 32-bit integer id"},
    {"QueryMaterial", {"query", kCube, "material", "1"}, 0, "0 1 2\n", Match::Exact, ""},
    // Materials and borders by the file's physical names.
    {"QueryMaterialByName",
     {"query", "{tmp}/named.msh", "material", "The volume"},
     0,
     "0\n",
     Match::Exact,
     ""},
    {"QueryBorderNodesByName",
     {"query", "{tmp}/named.msh", "border-nodes", "Bottom", "--json"},
     0,
     "{\"query\":\"border-nodes\",\"arguments\":[7],\"ids\":[1,2,3]}\n",
     Match::Exact,
     ""},
    {"QueryNameNotInTheFile",
     {"query", "{tmp}/named.msh", "border", "The volume"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/named.msh: no border is named \"The volume\" (the file's border names: "
     "\"Bottom\")\n"},
    {"QueryNameInAFileWithoutNames",
     {"query", kCube, "material", "1x"},
     1,
     "",
     Match::Exact,
     "meshtool: {meshes}/cube.aneu: no material is named \"1x\" (the file names no materials)\n"},
    {"QueryNegativeMaterialFindsNothing",
     {"query", kCube, "material", "-1"},
     0,
     "\n",
     Match::Exact,
     ""},
    {"QueryNodes", {"query", kCube, "nodes", "1", "8", "4"}, 0, "0 2\n", Match::Exact, ""},
    {"QueryEdge", {"query", kCube, "edge", "8", "1"}, 0, "0 1 2 3 4 5\n", Match::Exact, ""},
    {"QueryBorder", {"query", kCube, "border", "1"}, 0, "0 1\n", Match::Exact, ""},
    {"QueryBorderNodes", {"query", kCube, "border-nodes", "1"}, 0, "1 2 3 4\n", Match::Exact, ""},
    {"QueryNeighbours", {"query", kCube, "neighbours", "2"}, 0, "1 4 6 8\n", Match::Exact, ""},
    {"QueryJson",
     {"query", kCube, "edge", "1", "8", "--json"},
     0,
     "{\"query\":\"edge\",\"arguments\":[1,8],\"ids\":[0,1,2,3,4,5]}\n",
     Match::Exact,
     ""},
    {"QueryNodeBeyondTheTable",
     {"query", kCube, "neighbours", "9"},
     1,
     "",
     Match::Exact,
     "meshtool: {meshes}/cube.aneu: node id 9 is not a node of the mesh (its node ids run from 1 "
     "to 8)\n"},
    {"QueryPlaceholderNode",
     {"query", kCube, "nodes", "0", "1", "2"},
     1,
     "",
     Match::Exact,
     "meshtool: {meshes}/cube.aneu: node id 0 is not a node"},
    {"InfoText",
     {"info", kCube},
     0,
     "file: {meshes}/cube.aneu\nformat: aneu\nnodes: 8\nelements: 6\nboundary elements: 12\n",
     Match::Contains,
     ""},
    {"InfoQuietBeforeAndAfter",
     {"--quiet", "info", kCube, "-q"},
     0,
     "material 2: 3 elements",
     Match::Contains,
     ""},
    {"InfoMissingFile",
     {"info", "{tmp}/missing.aneu"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/missing.aneu: Cannot open file or it does not exist!\n"},
    {"InfoMalformedNamesThePathOnce",
     {"info", "{tmp}/bad.aneu"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/bad.aneu:5:5: expected "},
    {"InfoUnknownExtension",
     {"info", "{tmp}/cube.txt"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/cube.txt: no format known for this path"},
    {"InfoFormatGiven",
     {"info", "{tmp}/cube.txt", "--from", "aneu"},
     0,
     "format: aneu\n",
     Match::Contains,
     ""},
    {"CheckValid",
     {"check", kCube},
     0,
     "valid: yes\ninterior faces: 6\nopen faces: 12\n",
     Match::Contains,
     ""},
    {"CheckRefinedValid", {"check", "{tmp}/refined.aneu"}, 0, "valid: yes\n", Match::Contains, ""},
    {"Quality",
     {"quality", kCube},
     0,
     "elements: 6\nedge length: shortest 1, longest 1.7320508075688772\n",
     Match::Contains,
     ""},
    {"QualityWorstInJson",
     {"quality", kCube, "--json", "--worst", "1"},
     0,
     "\"measure\": \"scaled_jacobian\",",
     Match::Contains,
     ""},
    {"CheckUncoveredFacesAreNotes",
     {"check", "{meshes}/tetra.aneu"},
     0,
     "valid: yes\n",
     Match::Contains,
     ""},
    {"CheckInvalidExitsOne",
     {"check", "{meshes}/tetra.aneu", "--json", "--strict"},
     1,
     "\"uncovered_open_faces\": 3,",
     Match::Contains,
     ""},
    {"CheckMalformed",
     {"check", "{tmp}/bad.aneu"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/bad.aneu:5:5: "},
    {"RefineToNeuRefused",
     {"refine", kCube, "-o", "{tmp}/out.neu"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/out.neu: cannot write NEU"},
    {"ConvertQuadraticToNeuRefused",
     {"convert", "{tmp}/refined.aneu", "-o", "{tmp}/out.neu"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/out.neu: cannot write NEU: its elements hold 4 node ids"},
    {"ConvertToUnknownExtension",
     {"convert", kCube, "-o", "{tmp}/out.txt"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/out.txt: no format known for this path"},
    {"ConvertToFullDisk",
     {"convert", kCube, "-o", "/dev/full"},
     1,
     "",
     Match::Exact,
     "meshtool: /dev/full: cannot write: No space left on device\n"},
    {"ConvertToDevNull",
     {"convert", kCube, "-o", "/dev/null", "--to", "neu"},
     0,
     "",
     Match::Exact,
     ""},
    {"ConvertToStandardOutput",
     {"convert", kCube, "-o", "-", "--to", "neu"},
     0,
     "9\n0 0 0\n1 0 0\n",
     Match::Contains,
     ""},
    // Three files renamed into place cannot go to a stream or a device: refused before the
    // input is read (which is missing in the last case).
    {"ConvertTetGenToStandardOutput",
     {"convert", kCube, "-o", "-", "--to", "tetgen"},
     2,
     "",
     Match::Exact,
     "meshtool: -: TetGen is three files"},
    {"ConvertTetGenToADevice",
     {"convert", kCube, "-o", "/dev/full", "--to", "tetgen"},
     2,
     "",
     Match::Exact,
     "meshtool: /dev/full: TetGen is three files (.node, .ele, .face), renamed into place as one "
     "set: it cannot go to standard output, a device or a FIFO\n"},
    {"ConvertMissingInputToTetGenOnADevice",
     {"convert", "{tmp}/missing.neu", "-o", "/dev/null", "--to", "tetgen"},
     2,
     "",
     Match::Exact,
     "meshtool: /dev/null: TetGen is three files"},
    {"InfoOfTetGenWithoutItsNodeFile",
     {"info", "{tmp}/lonely.ele"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/lonely.node: Cannot open file or it does not exist!\n"},
    {"InfoOfADirectory",
     {"info", "{tmp}/folder.aneu"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/folder.aneu: is a directory, not a mesh file\n"},
    {"InfoOfAPathWithControlBytes",
     {"info", "{tmp}/\x1b[2J\x1b]0;pwned\x07.aneu"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/\\x1b[2J\\x1b]0;pwned\\x07.aneu: Cannot open file or it does not exist!\n"},
    {"ConvertMissingInput",
     {"convert", "{tmp}/missing.neu", "-o", "{tmp}/out.aneu"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/missing.neu: Cannot open file or it does not exist!\n"},
    {"ConvertIntoMissingDirectory",
     {"convert", kCube, "-o", "{tmp}/no/out.aneu"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/no/out.aneu: cannot write: No such file or directory\n"},
    {"PartitionReport",
     {"partition", kCube, "-n", "2", "-o", "{tmp}/parts.vtu"},
     0,
     "parts: 2\nedge cut: 2\nlargest part: 3\nsmallest part: 3\nimbalance: 1\n"
     "part 0: 3 elements\npart 1: 3 elements\nwritten: {tmp}/parts.vtu\n",
     Match::Exact,
     ""},
    {"PartitionJsonListsTheSplitFiles",
     {"partition", kCube, "-n", "2", "-o", "{tmp}/parts.msh", "--split", "--json"},
     0,
     "\"files\": [\n    \"{tmp}/parts_0.msh\",\n    \"{tmp}/parts_1.msh\"\n  ]",
     Match::Contains,
     ""},
    {"PartitionNoParts",
     {"partition", kCube, "-n", "0", "-o", "{tmp}/parts.vtu"},
     2,
     "",
     Match::Exact,
     "meshtool: --parts: Value 0 not in range 1 to 2147483647\n"},
    {"PartitionGhostsWithoutSplit",
     {"partition", kCube, "-n", "2", "-o", "{tmp}/parts.vtu", "--ghost"},
     2,
     "",
     Match::Exact,
     "meshtool: --ghost requires --split\n"},
    {"PartitionMorePartsThanElements",
     {"partition", kCube, "-n", "7", "-o", "{tmp}/parts.vtu"},
     1,
     "",
     Match::Exact,
     "meshtool: {meshes}/cube.aneu: cannot partition 6 elements into 7 parts: every part needs an "
     "element\n"},
    {"PartitionIntoAFormatWithoutCellData",
     {"partition", "{tmp}/missing.aneu", "-n", "2", "-o", "{tmp}/parts.aneu"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/parts.aneu: cannot write a partition as aneu: it holds no cell data (VTU "
     "and MSH do)\n"},
    {"PartitionSplitIntoMissingDirectory",
     {"partition", kCube, "-n", "2", "-o", "{tmp}/no/parts.vtu", "--split"},
     1,
     "",
     Match::Exact,
     "meshtool: {tmp}/no/parts_0.vtu: cannot write: No such file or directory\n"},
};

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Runs, MeshtoolRun, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// Leaves the exit status to the caller, because check prints its report for an invalid mesh too.
json jsonOf(const ProgramRun& run) {
  // EXPECT rather than ASSERT, as the function returns a value. Output that is not JSON makes
  // parse throw, which GoogleTest reports as a failure of the test.
  EXPECT_EQ(run.err, "");
  return json::parse(run.out);
}

// --- meshgen boxes ---

struct BoxCase {
  const char* name;
  // The arguments as typed; nx, ny and nz are what they must mean, so {"3"} goes with 3, 3, 3.
  std::vector<std::string> sizes;
  long long nx, ny, nz;
  const char* format;
};

// Prints the row by name in failures.
std::ostream& operator<<(std::ostream& out, const BoxCase& box) {
  return out << box.name;
}

// Each test of each row gets a box generated afresh, and the expected numbers are computed from
// the row's cube counts instead of being stored.
class MeshtoolBox : public ::testing::TestWithParam<BoxCase> {
 protected:
  void SetUp() override {
    const BoxCase& box = GetParam();
    // The extension matters: the tests pass no --from, so meshtool takes the format from the path.
    path_ = dir_.path() + "/box." + box.format;
    std::vector<std::string> args = {"--format", box.format, "-o", path_};
    args.insert(args.end(), box.sizes.begin(), box.sizes.end());
    const ProgramRun run = runProgram(meshgenBinary(), args);
    // A fatal failure in SetUp keeps the test body from running, so path_ names a written box in
    // each body.
    ASSERT_EQ(run.status, 0) << run.err;
  }

  long long cubes() const { return GetParam().nx * GetParam().ny * GetParam().nz; }
  // Two triangles for each outer square, on two opposite sides per axis. For 4 x 2 x 1: 4 * (8 + 2
  // + 4) = 56.
  long long boundaryTriangles() const {
    const BoxCase& box = GetParam();
    return 4 * (box.nx * box.ny + box.ny * box.nz + box.nx * box.nz);
  }

  TempDir dir_;
  std::string path_;
};

TEST_P(MeshtoolBox, IsValidWithTheFacesOfItsCubes) {
  const ProgramRun run = meshtool({"check", path_, "--json"});
  // Exit status 0 already means valid; the report is printed on failure because it lists the
  // faults.
  ASSERT_EQ(run.status, 0) << run.out;
  const json check = jsonOf(run);
  EXPECT_EQ(check["valid"], true);
  // meshgen orients its tetrahedra as the store's volume counts them positive, which the
  // right-hand rule calls negative: all one way, so valid, but not by the rule.
  EXPECT_EQ(check["orientation"], "negative");
  // Without --right-hand-rule the elements are held against each other, so a mesh turned one way
  // throughout has none inverted.
  EXPECT_EQ(check["faults"]["inverted_elements"], 0);
  // Six tetrahedra of four faces per cube; the boundary faces once, all others twice.
  EXPECT_EQ(check["open_faces"], boundaryTriangles());
  // For 4 x 2 x 1, 8 cubes have 192 tetrahedron faces. Without the 56 on the outside 136 remain,
  // each counted from both sides, which makes 68 interior faces.
  EXPECT_EQ(check["interior_faces"], (24 * cubes() - boundaryTriangles()) / 2);
  // Each open face has its boundary triangle.
  EXPECT_EQ(check["notes"]["uncovered_open_faces"], 0);
  // No boundary triangle lies between two tetrahedra.
  EXPECT_EQ(check["notes"]["interior_boundary_elements"], 0);
  EXPECT_EQ(check["notes"]["interface_faces"], 0);
  EXPECT_EQ(check["faults"]["boundary_elements_on_no_face"], 0);
  // With --strict a note is enough to fail, as tetra.aneu shows in kRuns; status 0 therefore
  // confirms that there are no notes.
  EXPECT_EQ(meshtool({"check", path_, "--strict"}).status, 0);
  // The same file judged by the rule: all tetrahedra count as inverted, 48 of them for 8 cubes,
  // and the mesh becomes invalid.
  const json byTheRule = jsonOf(meshtool({"check", path_, "--json", "--right-hand-rule"}));
  EXPECT_EQ(byTheRule["valid"], false);
  EXPECT_EQ(byTheRule["faults"]["inverted_elements"], 6 * cubes());
}

TEST_P(MeshtoolBox, VolumesAddUpToTheUnitBox) {
  const json info = jsonOf(meshtool({"info", path_, "--json"}));
  EXPECT_EQ(info["elements"], 6 * cubes());
  EXPECT_EQ(info["boundary_elements"], boundaryTriangles());
  // The total is 1 although all elements count as inverted below, so it adds up volumes without
  // their sign.
  EXPECT_NEAR(info["volume"]["total"].get<double>(), 1.0, 1e-12);
  double materials = 0;
  long long elements = 0;
  // Summed over the materials, volume and elements must give the whole box again, so an element
  // that is left out or counted under two materials shows.
  for (const json& material : info["materials"]) {
    materials += material["volume"].get<double>();
    elements += material["elements"].get<long long>();
  }
  EXPECT_NEAR(materials, 1.0, 1e-12);
  EXPECT_EQ(elements, 6 * cubes());
  EXPECT_EQ(info["volume"]["inverted"], 6 * cubes());  // negative by the right-hand rule
  EXPECT_EQ(info["volume"]["positive"], 0);
  EXPECT_EQ(info["volume"]["zero"], 0);
  // Equal tetrahedra make the smallest and the largest volume the same: 1/48 for 4 x 2 x 1. The
  // tolerance is tight because the values are so small.
  EXPECT_NEAR(info["volume"]["min"].get<double>(), 1.0 / (6 * cubes()), 1e-15);
  EXPECT_NEAR(info["volume"]["max"].get<double>(), 1.0 / (6 * cubes()), 1e-15);
  EXPECT_EQ(info["unused_nodes"], 0);
  EXPECT_EQ(info["bounding_box"]["min"], json::array({0.0, 0.0, 0.0}));
  EXPECT_EQ(info["bounding_box"]["max"], json::array({1.0, 1.0, 1.0}));
  // One border for each side of the box.
  EXPECT_EQ(info["borders"].size(), 6u);
}

// Refined, a box gains one node per distinct edge. For a box (a ball to topology) Euler's
// formula V - E + F - T = 1 gives the edges from what check and info count.
TEST_P(MeshtoolBox, RefinedLoadsBackWithOneMoreNodePerEdge) {
  // NEU cannot hold the ten-node elements that refine makes, so the NEU rows end here as skipped.
  if (std::string(GetParam().format) != "aneu") GTEST_SKIP() << "refined meshes need ANEU";
  const json before = jsonOf(meshtool({"info", path_, "--json"}));
  const json faces = jsonOf(meshtool({"check", path_, "--json"}));
  // The formula solved for E = V + F - T - 1. For one cube: 8 + (6 + 12) - 6 - 1 = 19, which is 12
  // cube edges, 6 face diagonals and 1 inner diagonal. Refined, the cube has 8 + 19 = 27 nodes.
  const long long edges =
      before["nodes"].get<long long>() + faces["interior_faces"].get<long long>() +
      faces["open_faces"].get<long long>() - before["elements"].get<long long>() - 1;
  const std::string refined = dir_.path() + "/refined.aneu";
  const ProgramRun refine = meshtool({"refine", path_, "-o", refined});
  ASSERT_EQ(refine.status, 0) << refine.err;
  EXPECT_EQ(refine.err, "");
  const json after = jsonOf(meshtool({"info", refined, "--json"}));
  EXPECT_EQ(after["nodes"], before["nodes"].get<long long>() + edges);
  // Four corners and a midpoint on each of the six edges.
  EXPECT_EQ(after["nodes_per_element"], 10);
  // Three corners and three midpoints.
  EXPECT_EQ(after["nodes_per_boundary_element"], 6);
  // The midpoints lie on straight edges, so refining does not change the volume.
  EXPECT_NEAR(after["volume"]["total"].get<double>(), 1.0, 1e-12);
  EXPECT_EQ(meshtool({"check", refined}).status, 0);
}

// The rows with three different counts reveal mixed-up axes, and the NEU rows run the same checks
// on the other reader.
INSTANTIATE_TEST_SUITE_P(
    Boxes, MeshtoolBox,
    ::testing::Values(BoxCase{"One", {"1"}, 1, 1, 1, "aneu"},
                      BoxCase{"Three", {"3"}, 3, 3, 3, "aneu"},
                      BoxCase{"FourByTwoByOne", {"4", "2", "1"}, 4, 2, 1, "aneu"},
                      BoxCase{"TwoNeu", {"2"}, 2, 2, 2, "neu"},
                      BoxCase{"ThreeByOneByTwoNeu", {"3", "1", "2"}, 3, 1, 2, "neu"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Conversion round trips, compared through the store's readers ---

void expectSameTables(const std::string& expectedPath, const std::string& actualPath,
                      bool boundaryPaddedToFour = false) {
  // Both files go through the same loader and are compared as tables, so a difference in spacing
  // or in how a number is spelled does not count.
  const std::unique_ptr<MeshLoader> expected = testsupport::loadMesh(expectedPath);
  const std::unique_ptr<MeshLoader> actual = testsupport::loadMesh(actualPath);
  // The sizes are asserted before the loops, which index both tables by the expected one's length.
  // ASSERT returns from this function only; the caller continues.
  ASSERT_EQ(actual->Get_Nodes().size(), expected->Get_Nodes().size());
  for (std::size_t id = 0; id < expected->Get_Nodes().size(); ++id) {
    const Node& a = actual->Get_Nodes()[id];
    const Node& e = expected->Get_Nodes()[id];
    // Compared exactly: a coordinate that lost digits on its way through a format fails here.
    EXPECT_TRUE(a.x == e.x && a.y == e.y && a.z == e.z && a.is_summit == e.is_summit) << id;
  }
  ASSERT_EQ(actual->Get_FiniteElements().size(), expected->Get_FiniteElements().size());
  for (std::size_t i = 0; i < expected->Get_FiniteElements().size(); ++i) {
    // The order counts twice: element i must still be element i, and its nodes must keep their
    // places, which carry the orientation.
    EXPECT_EQ(actual->Get_FiniteElements()[i].nodes_id, expected->Get_FiniteElements()[i].nodes_id);
    EXPECT_EQ(actual->Get_FiniteElements()[i].mat_id, expected->Get_FiniteElements()[i].mat_id);
  }
  ASSERT_EQ(actual->Get_BFEs().size(), expected->Get_BFEs().size());
  for (std::size_t i = 0; i < expected->Get_BFEs().size(); ++i) {
    std::vector<int> ids = expected->Get_BFEs()[i].nodes_id;
    // The expected record is padded, not the actual one cut: {1, 3, 2} becomes {1, 3, 2, 1}.
    // Records that already have four ids are left alone.
    if (boundaryPaddedToFour && ids.size() == 3) ids.push_back(ids[0]);
    EXPECT_EQ(actual->Get_BFEs()[i].nodes_id, ids);
    EXPECT_EQ(actual->Get_BFEs()[i].border_id, expected->Get_BFEs()[i].border_id);
  }
}

class ConvertRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(ConvertRoundTrip, LosesNothingEitherFormatHolds) {
  const std::string sample = samples() + "/" + GetParam();
  const TempDir dir;
  // The sample names are longer than four characters, so the subtraction cannot wrap around.
  const bool fromNeu = sample.substr(sample.size() - 4) == ".neu";
  const std::string same = dir.path() + (fromNeu ? "/same.neu" : "/same.aneu");
  const std::string other = dir.path() + (fromNeu ? "/other.aneu" : "/other.neu");
  const std::string back = dir.path() + (fromNeu ? "/back.neu" : "/back.aneu");
  // The order matters, as the third conversion reads what the second one wrote. The first stays
  // within one format and shows what plain reading and writing do.
  for (const auto& [from, to] : {std::pair{sample, same}, {sample, other}, {other, back}}) {
    const ProgramRun run = meshtool({"convert", from, "-o", to});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  expectSameTables(sample, same);
  // NEU holds four ids a boundary record: a triangle comes back with its first id repeated.
  expectSameTables(sample, other, !fromNeu);
  expectSameTables(sample, back, !fromNeu);
  // Only from NEU do both texts have to agree: there the boundary records have four ids from the
  // start, while an ANEU triangle comes back padded. The comparison is with another file written
  // by meshtool, as the sample itself may be laid out differently.
  if (fromNeu) {
    EXPECT_EQ(readFile(back), readFile(same));
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, ConvertRoundTrip,
                         ::testing::Values("cube.aneu", "box-3x2x1.aneu", "box-2x2x2.aneu",
                                           "tetra.aneu", "cube.neu", "myfile.neu", "box-2x2x2.neu"),
                         [](const auto& info) {
                           std::string name = info.param;
                           // Test names may not hold '-' or '.', so box-3x2x1.aneu becomes
                           // box_3x2x1_aneu. The cast is needed because isalnum is undefined for a
                           // negative char.
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

// Through the other formats that both read and write, and back: the same tables; ids 0 too,
// which MSH holds as cells of no physical group.
TEST(ConvertThroughOtherFormats, ComesBackTheSame) {
  const TempDir dir;
  // Material 0 on the one tetrahedron and border 0 on the first triangle, next to an ordinary
  // border 4.
  const std::string zeroIds = dir.write(
      "zero-ids.aneu", "4 3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 4\n0 2 1 3 4\n2 3\n0 1 2 3\n4 1 2 4\n");
  for (const std::string& input :
       {samples() + "/cube.aneu", samples() + "/box-3x2x1.aneu", zeroIds}) {
    // For via.ele the conversion writes TetGen's set of files. The same names are used again for
    // the next input, so each round also replaces existing files.
    for (const char* via : {"via.msh", "via.ele"}) {
      const std::string middle = dir.path() + "/" + via;
      const std::string back = dir.path() + "/back.aneu";
      ASSERT_EQ(meshtool({"convert", input, "-o", middle}).status, 0) << via;
      const ProgramRun run = meshtool({"convert", middle, "-o", back});
      ASSERT_EQ(run.status, 0) << run.err;
      // No padding is allowed for, as triangles must come back from these formats with three ids.
      expectSameTables(input, back);
    }
  }
}

// --- Output files after failed runs ---

struct FailedWriteCase {
  const char* name;
  std::vector<std::string> args;  // {out} is the existing output file
  // Must be the file that the arguments name after -o, because the test puts the old content there
  // before the run.
  const char* output;             // its name in the directory
};

std::ostream& operator<<(std::ostream& out, const FailedWriteCase& c) {
  return out << c.name;
}

class FailedRun : public ::testing::TestWithParam<FailedWriteCase> {};

TEST_P(FailedRun, LeavesTheOutputAndTheInputAsTheyWere) {
  const TempDir dir;
  writeFixtures(dir);
  // Written after the fixtures and before the listing, so the listing includes it.
  const std::string output = dir.write(GetParam().output, "precious\n");
  const std::vector<std::string> before = entriesOf(dir.path());
  // refined.aneu is itself the input of some rows, and a failed run must not touch it.
  const std::string refined = readFile(dir.path() + "/refined.aneu");
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args) args.push_back(expand(arg, dir.path()));
  const ProgramRun run = meshtool(args);
  // Exactly 1: a wrong command line would give 2, and the run would then have failed before the
  // step that the row is about.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(readFile(output), "precious\n");
  EXPECT_EQ(readFile(dir.path() + "/refined.aneu"), refined);
  // The same entries as before, so no temporary file is left behind and nothing was removed.
  EXPECT_EQ(entriesOf(dir.path()), before);
}

// The rows fail at different stages: while the input is read, because the target format cannot
// hold the mesh, or because the mesh refers to a node it does not have. The old output has to
// survive all of them.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailedRun,
    ::testing::Values(
        FailedWriteCase{
            "MalformedInput", {"convert", "{tmp}/bad.aneu", "-o", "{tmp}/out.neu"}, "out.neu"},
        FailedWriteCase{
            "MissingInput", {"refine", "{tmp}/none.aneu", "-o", "{tmp}/out.aneu"}, "out.aneu"},
        FailedWriteCase{
            "RefineToNeu", {"refine", "{tmp}/refined.aneu", "-o", "{tmp}/out.neu"}, "out.neu"},
        FailedWriteCase{
            "QuadraticToNeu", {"convert", "{tmp}/refined.aneu", "-o", "{tmp}/out.neu"}, "out.neu"},
        FailedWriteCase{"MshCannotHoldANegativeMaterial",
                        {"convert", "{tmp}/negative-material.aneu", "-o", "{tmp}/out.msh"},
                        "out.msh"},
        FailedWriteCase{
            "VtuIsNotRead", {"convert", "{tmp}/in.vtu", "-o", "{tmp}/out.aneu"}, "out.aneu"},
        FailedWriteCase{"NodeOutsideTheTable",
                        {"refine", "{tmp}/undefined.aneu", "-o", "{tmp}/out.aneu"},
                        "out.aneu"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FailedWrite, LeavesNothingInADirectoryItCannotWrite) {
  // Permission bits do not stop root, so the conversion would succeed and the test would fail for
  // no reason in the program.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes any directory";
  const TempDir dir;
  const std::string locked = dir.path() + "/locked";
  // Mode 0555 allows listing and entering the directory but not creating a file in it, which is
  // why entriesOf still works below.
  ASSERT_EQ(::mkdir(locked.c_str(), 0555), 0);
  const ProgramRun run = meshtool({"convert", samples() + "/cube.aneu", "-o", locked + "/x.aneu"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "meshtool: " + locked + "/x.aneu: cannot write: Permission denied\n");
  EXPECT_TRUE(entriesOf(locked).empty());
}

TEST(Refine, MayReplaceItsOwnInput) {
  const TempDir dir;
  const std::string mesh = dir.write("mesh.aneu", readFile(samples() + "/cube.aneu"));
  // Input and output are one path, so the mesh has to be read completely before the file is
  // replaced.
  ASSERT_EQ(meshtool({"refine", mesh, "-o", mesh}).status, 0);
  // Ten nodes per element prove that the refined mesh took the place of the old one.
  EXPECT_EQ(jsonOf(meshtool({"info", mesh, "--json"}))["nodes_per_element"], 10);
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"mesh.aneu"});
}

}  // namespace

namespace {

// One boundary element of 5,000 nodes: 12.5 million edges to give midpoints, far more than the
// limit holds, in a file of a few kilobytes.
TEST(OutOfMemory, EndsWithOneLineNamingThePhaseAndTheFile) {
  // The sanitizer reserves a huge range of addresses for itself, so a program built with it could
  // not run under such a limit.
  if (!testsupport::memoryLimitApplies())
    GTEST_SKIP() << "no address-space limit in a build with AddressSanitizer";
  const TempDir dir;
  std::string text = "5000 3\n";
  std::string ids;
  // Builds the node table and the id list of the one large element together, both from 1 to 5000.
  for (int node = 1; node <= 5000; ++node) {
    text += "0 0 " + std::to_string(node) + "\n";
    ids += " " + std::to_string(node);
  }
  // No tetrahedra ("0 4"), then one boundary element of 5000 nodes on border 7. Its pairs of nodes
  // number 5000 * 4999 / 2 = 12,497,500.
  dir.write("mesh.aneu", text + "0 4\n1 5000\n7" + ids + "\n");
  // Runs inside the directory with relative names, so the message does not depend on the temporary
  // path. The limit is 192 MiB.
  const ProgramRun run = runProgram(meshtoolBinary(), {"refine", "mesh.aneu", "-o", "out.aneu"},
                                    dir.path(), 192ULL << 20);
  // 52 is the length of the expected text. The numbers that follow in the message may vary, so a
  // change to the text needs a new count here.
  EXPECT_EQ(run.err.substr(0, 52), "meshtool: out of memory while refining mesh.aneu (fi");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.status, 1) << "-1 means the program was killed";
  // Neither an output nor a temporary file may remain after the allocation failed.
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"mesh.aneu"});
}

}  // namespace

namespace {

// A cube of size counts per side; the size is part of the name, so "12" gives box12.aneu, which
// the listings below expect.
std::string boxFile(const TempDir& dir, const std::string& size) {
  const std::string path = dir.path() + "/box" + size + ".aneu";
  const ProgramRun run = runProgram(meshgenBinary(), {"-o", path, size});
  // EXPECT, since a function that returns a value cannot use ASSERT.
  EXPECT_EQ(run.status, 0) << run.err;
  return path;
}

// A file beyond the process's size limit is a write error like a full disk.
TEST(FailedWrite, ReportsAFileBeyondTheSizeLimitAndLeavesTheTarget) {
  const TempDir dir;
  // 12 cubes a side make 10,368 tetrahedra. At five numbers each, at least 10 bytes, their records
  // alone take more than 100,000 bytes.
  const std::string input = boxFile(dir, "12");
  const std::string output = dir.write("out.aneu", "precious\n");
  // ulimit counts blocks of 512 bytes, so 64 of them are 32 KiB. exec replaces the shell but keeps
  // the limit, and the status is meshtool's own. The first argument after the command text becomes
  // $0, the next ones $1 and $2.
  const ProgramRun run =
      runProgram("/bin/sh", {"-c", "ulimit -f 64; exec \"$0\" convert \"$1\" -o \"$2\"",
                             meshtoolBinary(), input, output});
  EXPECT_EQ(run.status, 1);
  // By default a write beyond the limit kills the process with SIGXFSZ; getting a message and
  // status 1 shows that the program sees the failed write instead.
  EXPECT_EQ(run.err, "meshtool: " + output + ": cannot write: File too large\n");
  EXPECT_EQ(readFile(output), "precious\n");
  EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"box12.aneu", "out.aneu"}));
}

// XDMF's pair too, whose .h5 HDF5 writes: the first write beyond the limit is reported, plain
// or compressed, the run ends cleanly (HDF5 does not see the failure, which it could not close a
// file after), and the old pair stays as it was.
struct SizeLimitCase {
  const char* name;
  // The cube count per side, handed to boxFile as text.
  const char* box;
  // Added to the end of the convert command, after the output.
  std::vector<std::string> options;
};

class XdmfBeyondTheSizeLimit : public testing::TestWithParam<SizeLimitCase> {};

TEST_P(XdmfBeyondTheSizeLimit, IsReportedAndLeavesTheOldPair) {
  const TempDir dir;
  const std::string input = boxFile(dir, GetParam().box);
  const std::string output = dir.write("out.xdmf", "precious\n");
  // The data file lies beside the .xdmf under the same stem, and the two are replaced as a pair,
  // so both get old content to check afterwards.
  const std::string data = dir.write("out.h5", "precious data\n");
  const std::vector<std::string> before = entriesOf(dir.path());
  std::string command = "ulimit -f 64; exec \"$0\" convert \"$1\" -o \"$2\"";
  // The options are put into the shell text without quotes, so they must not hold spaces or
  // characters that mean something to the shell.
  for (const std::string& option : GetParam().options) command += " " + option;
  const ProgramRun run = runProgram("/bin/sh", {"-c", command, meshtoolBinary(), input, output});
  EXPECT_EQ(run.status, 1);
  // The message names the .h5 file, where the write failed, not the .xdmf given with -o.
  EXPECT_EQ(run.err, "meshtool: " + data + ": cannot write: File too large\n");
  EXPECT_EQ(readFile(output), "precious\n");
  EXPECT_EQ(readFile(data), "precious data\n");
  EXPECT_EQ(entriesOf(dir.path()), before);
}

// Compressed data is much smaller, so that row takes 40 cubes a side, 384,000 tetrahedra instead
// of 10,368, to get beyond the same limit.
INSTANTIATE_TEST_SUITE_P(
    FailedWrite, XdmfBeyondTheSizeLimit,
    testing::Values(SizeLimitCase{"Plain", "12", {}},
                    // Beyond one thread the values are written through a mapping of their
                    // space, which is allocated first: the allocation is refused.
                    SizeLimitCase{"PlainOnThreads", "12", {"--threads", "4"}},
                    SizeLimitCase{"PlainOnOneThread", "12", {"--threads", "1"}},
                    SizeLimitCase{"Compressed", "40", {"--compress"}}),
    [](const testing::TestParamInfo<SizeLimitCase>& info) { return info.param.name; });

// Stopped while it writes, meshtool removes its temporary file and dies of the signal. On a busy
// machine the write may end between seeing the temporary file and the signal: then the output
// is complete, and the run is tried again.
TEST(FailedWrite, LeavesNoTemporaryFileWhenStoppedBySignal) {
  const TempDir dir;
  // 60 cubes a side give 1,296,000 tetrahedra, so that the write lasts long enough to be caught in
  // the middle.
  const std::string input = boxFile(dir, "60");
  const std::string log = dir.path() + "/meshtool.log";
  // What must be there after each attempt. The log counts too, as it lies in the same directory.
  const std::vector<std::string> expectedEntries{"box60.aneu", "meshtool.log", "out.aneu"};
  bool stoppedWhileWriting = false;
  for (int attempt = 0; attempt < 5 && !stoppedWhileWriting; ++attempt) {
    // Written again for each attempt, because one that ended before the signal has replaced it
    // with the mesh.
    const std::string output = dir.write("out.aneu", "precious\n");
    // Forked by hand because the test needs the process id while the program is still running.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Standard error goes to a file, so the child cannot block on a pipe that nobody reads.
      const int logFile = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(logFile, STDERR_FILENO);
      ::execl(meshtoolBinary().c_str(), "meshtool", "convert", input.c_str(), "-o", output.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    bool seen = false;
    // 20,000 polls with half a millisecond between them wait at least 10 seconds. The temporary
    // file has a leading dot and the output's name in it; rfind with position 0 tests for that
    // beginning.
    for (int poll = 0; poll < 20000 && !seen; ++poll) {
      for (const std::string& name : entriesOf(dir.path()))
        seen |= name.rfind(".out.aneu.tmp-", 0) == 0;
      if (!seen) ::usleep(500);
    }
    ::kill(child, SIGTERM);
    int status = 0;
    // Waits before looking at the directory, so the cleanup is finished by then. If the child
    // ended before the signal, kill did no harm: its id stays taken until this wait.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Asserted only after the wait, so a failure here leaves no child behind.
    ASSERT_TRUE(seen) << "the write never started";
    EXPECT_EQ(entriesOf(dir.path()), expectedEntries);
    // Dying of SIGTERM itself, rather than exiting with some status, tells the calling shell that
    // the program was stopped.
    const bool signalled = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    EXPECT_TRUE(signalled || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    // Whole, as it was or as written: a signal after the rename finds the output complete.
    const std::string content = readFile(output);
    // A complete new file equals the input, as converting a meshgen box to its own format gives
    // the same bytes.
    EXPECT_TRUE(content == "precious\n" || content == readFile(input));
    // Counts only if the old content survived as well. A signal that came after the rename proves
    // nothing about the cleanup, so the loop tries again.
    stoppedWhileWriting = signalled && content == "precious\n";
  }
  EXPECT_TRUE(stoppedWhileWriting) << "every run ended before the signal";
}

// Progress on a terminal: meshtool's standard error on a pseudo-terminal, standard output to
// /dev/null. Returns what the terminal received.
std::string stderrOnTerminal(const std::vector<std::string>& args) {
  // terminal is the end the test reads from; side is the end that the program sees as its
  // terminal.
  int terminal = -1;
  int side = -1;
  // The text matches none of the expected steps, so the calling test fails and prints it.
  if (::openpty(&terminal, &side, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(terminal);
    ::dup2(side, STDERR_FILENO);
    // The report on standard output would otherwise end up in the test's own output.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    // The pointers refer to the strings in args, which stay alive until execv. The list has to end
    // with a null pointer, and execv does not change the strings, so the const_cast does no harm.
    std::vector<char*> argv{const_cast<char*>("meshtool")};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(meshtoolBinary().c_str(), argv.data());
    ::_exit(127);
  }
  ::close(side);
  // The parent has closed its own copy of the side by now; while that was open, the terminal would
  // still have a writer and the read below would not end.
  std::string received;
  char buffer[4096];
  // The terminal reports EIO once the last writer has closed it.
  for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
    received.append(buffer, got);
  ::close(terminal);
  // The status is not used; the wait only keeps the ended child from lingering.
  int status = 0;
  ::waitpid(child, &status, 0);
  return received;
}

struct TerminalCase {
  const char* name;
  // May hold placeholders, like the arguments.
  std::vector<std::string> args;
  // The steps' lines as the terminal shows them at the end; empty: nothing at all.
  std::vector<std::string> steps;
};

// Prints the case by name in failures.
std::ostream& operator<<(std::ostream& out, const TerminalCase& run) {
  return out << run.name;
}

class MeshtoolTerminal : public ::testing::TestWithParam<TerminalCase> {};

// Each step is one line that is rewritten in place: it starts as "meshtool: STEP ...", and its
// last state (after the last carriage return and erase) says how long it took and at what rate.
TEST_P(MeshtoolTerminal, ShowsEachStepOnOneRewrittenLine) {
  const TempDir dir;
  writeFixtures(dir);
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args) args.push_back(expand(arg, dir.path()));
  const std::string received = stderrOnTerminal(args);
  std::vector<std::string> lines;
  // The terminal turns each newline into "\r\n", so that pair ends a line. A carriage return alone
  // belongs to a rewrite and stays within its line.
  for (std::size_t start = 0; start < received.size();) {
    const std::size_t end = received.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "a line without its end: " << received.substr(start);
    lines.push_back(received.substr(start, end - start));
    start = end + 2;
  }
  // With no steps expected, nothing at all may have been received, and the loop below does not
  // run.
  ASSERT_EQ(lines.size(), GetParam().steps.size()) << received;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string step = expand(GetParam().steps[k], dir.path());
    // rfind with position 0 asks whether the line starts with the text, without searching further.
    EXPECT_EQ(lines[k].rfind("meshtool: " + step + " ...", 0), 0u) << lines[k];
    // The last rewrite is what remains visible. Its mark is four bytes (carriage return, escape,
    // '[' and 'K'), which the + 4 below steps over.
    const std::size_t last = lines[k].rfind("\r\033[K");
    ASSERT_NE(last, std::string::npos) << lines[k];
    const std::string shown = lines[k].substr(last + 4);
    EXPECT_EQ(shown.rfind("meshtool: " + step + " done in ", 0), 0u) << shown;
    // The rate is given in one of two units, depending on the step; either is accepted, and the
    // number itself is not checked.
    EXPECT_TRUE(shown.find(" MB/s)") != std::string::npos ||
                shown.find(" elements/s)") != std::string::npos)
        << shown;
  }
}

// The quiet cases place the option before and after the subcommand, and both must silence every
// step.
INSTANTIATE_TEST_SUITE_P(
    Steps, MeshtoolTerminal,
    ::testing::Values(
        TerminalCase{"Info", {"info", kCube}, {"loading " + kCube, "measuring " + kCube}},
        TerminalCase{"Refine",
                     {"refine", kCube, "{tmp}/out.msh"},
                     {"loading " + kCube, "refining " + kCube, "writing {tmp}/out.msh"}},
        TerminalCase{"Quiet", {"-q", "check", kCube}, {}},
        TerminalCase{"QuietAfterTheSubcommand", {"check", kCube, "--quiet"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A step that takes a while shows the time it has taken so far, rewritten on its line: here
// the write to a FIFO that its reader opens only after one and a half seconds (the load before
// it may take some of that time on a busy machine, so only one rewrite is counted on).
TEST(MeshtoolTerminal, RewritesTheLineOfALongStepWithItsTime) {
  const TempDir dir;
  const std::string fifo = dir.path() + "/out.aneu";
  // Opening a FIFO for writing blocks until a reader opens it, which holds meshtool in its writing
  // step for as long as the thread below sleeps.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string written;
  // Reads on its own thread because this one is busy with the terminal until the program ends.
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    written = readFile(fifo);
  });
  const std::string received =
      stderrOnTerminal({"convert", samples() + "/cube.aneu", fifo, "--to", "aneu"});
  // The join comes before written is looked at, as the thread fills it.
  reader.join();
  // The progress display must not disturb the data: the FIFO delivers the same bytes as the
  // sample.
  EXPECT_EQ(written, readFile(samples() + "/cube.aneu"));
  const std::size_t writing = received.find("meshtool: writing " + fifo + " ...");
  ASSERT_NE(writing, std::string::npos) << received;
  // From the start of the writing step to its line end, so that rewrites of the loading step are
  // not counted.
  const std::string line = received.substr(writing, received.find("\r\n", writing) - writing);
  std::size_t ticks = 0;
  // The first search asks for a rewrite that still shows " ... ", a time so far; from there on
  // each erase counts, the final one included. Searching from at + 1 moves past the match just
  // counted.
  for (std::size_t at = line.find("\r\033[Kmeshtool: writing " + fifo + " ... ");
       at != std::string::npos; at = line.find("\r\033[K", at + 1))
    ++ticks;
  EXPECT_GE(ticks, 2u) << line;  // a rewrite with the time so far, then the end
  // " s" directly before the last erase shows that the state replaced by "done in" ended with a
  // time in seconds.
  EXPECT_NE(line.find(" s\r\033[Kmeshtool: writing " + fifo + " done in "), std::string::npos)
      << line;
}

// Not on a terminal: nothing on standard error.
TEST(MeshtoolTerminal, ShowsNothingWhenStandardErrorIsNoTerminal) {
  // runProgram captures standard error, so it is no terminal here, although the same steps run as
  // in the Refine case.
  const ProgramRun run = meshtool({"refine", samples() + "/cube.aneu", "-", "--to", "aneu"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

}  // namespace
