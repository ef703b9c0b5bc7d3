// Output files as the README's guarantees describe them: a set of files (TetGen's three) is
// replaced as one, never partly; concurrent writers of one set do not mix their files; a sync
// that fails leaves the target as it was; owner and group are kept where the process may keep
// them; long names get a temporary within the longest name; a directory that takes no temporary
// file is reported as such.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "MeshFixtures.h"
#include "TestSupport.h"
#include "formats/FormatModules.h"
#include "io/OutputFile.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/MeshIO.h"

namespace {

using testsupport::operator<<;  // cases print by name

using meshprobe::Mesh;
using testsupport::entriesOf;
using testsupport::ProgramRun;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;

const std::string kMeshtool = MESHTOOL_BINARY;
const char* const kSetFiles[] = {"out.node", "out.ele", "out.face"};

std::string samples() {
  return testsupport::sourceDir() + "/meshes";
}

std::string boxFile(const TempDir& dir, const std::string& size) {
  const std::string path = dir.path() + "/box" + size + ".aneu";
  const ProgramRun run = runProgram(testsupport::meshgenBinary(), {"-o", path, size});
  EXPECT_EQ(run.status, 0) << run.err;
  return path;
}

// Every file of the directory by name, with its content.
std::map<std::string, std::string> contentsOf(const std::string& directory) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : entriesOf(directory)) {
    if (std::filesystem::is_regular_file(directory + "/" + name))
      contents[name] = readFile(directory + "/" + name);
  }
  return contents;
}

TEST(OutputFileSet, LeavesEveryTargetAsItWasWhenOneFileFails) {
  const TempDir dir;
  std::vector<std::string> paths;
  for (const char* name : kSetFiles) paths.push_back(dir.write(name, std::string("old ") + name));
  const auto before = contentsOf(dir.path());
  EXPECT_THROW(meshprobe::writeOutputFiles(paths, dir.path() + "/out",
                                           [](std::size_t file, std::ostream& out) {
                                             out << "new\n";
                                             if (file == 2) throw std::runtime_error("third");
                                           }),
               std::runtime_error);
  EXPECT_EQ(contentsOf(dir.path()), before);
}

TEST(OutputFileSet, ReplacesEveryTargetAndLeavesItsLockBeside) {
  const TempDir dir;
  std::vector<std::string> paths;
  for (const char* name : kSetFiles) paths.push_back(dir.write(name, "old\n"));
  meshprobe::writeOutputFiles(paths, dir.path() + "/out", [](std::size_t file, std::ostream& out) {
    out << "new " << file << '\n';
  });
  EXPECT_EQ(contentsOf(dir.path()), (std::map<std::string, std::string>{{".out.lock", ""},
                                                                        {"out.ele", "new 1\n"},
                                                                        {"out.face", "new 2\n"},
                                                                        {"out.node", "new 0\n"}}));
}

// meshtool writes a small mesh as a set, then fails on a larger one in the way of the case: every
// file of the set must still be the small mesh's, and no temporary file is left.
struct SetFailure {
  const char* name;
  // Spoils the directory before the second run (none where the run itself fails).
  std::function<void(const TempDir&)> spoil;
  // The shell command line of the second run: $0 meshtool, $1 the input, $2 the output.
  const char* command;
  const char* error;  // after "meshtool: DIR/"
};

class TetGenSetFailure : public testing::TestWithParam<SetFailure> {};

TEST_P(TetGenSetFailure, LeavesTheWholeSetAsItWas) {
  const TempDir dir;
  const std::string output = dir.path() + "/out.ele";
  ASSERT_EQ(runProgram(kMeshtool, {"convert", samples() + "/cube.aneu", "-o", output}).status, 0);
  const std::string input = boxFile(dir, "12");
  if (GetParam().spoil) GetParam().spoil(dir);
  const auto before = contentsOf(dir.path());
  const ProgramRun run =
      runProgram("/bin/sh", {"-c", GetParam().command, kMeshtool, input, output});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "meshtool: " + dir.path() + "/" + GetParam().error + "\n");
  EXPECT_EQ(contentsOf(dir.path()), before);
  EXPECT_EQ(entriesOf(dir.path()).size(), before.size() + (GetParam().spoil ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TetGenSetFailure,
    testing::Values(
        // 300 blocks of 512 bytes: the .node file of the box fits, its .ele does not.
        SetFailure{"SizeLimit", nullptr, "ulimit -f 300; exec \"$0\" convert \"$1\" -o \"$2\"",
                   "out.ele: cannot write: File too large"},
        SetFailure{"DirectoryNamedAsTheFaceFile",
                   [](const TempDir& dir) {
                     std::filesystem::remove(dir.path() + "/out.face");
                     std::filesystem::create_directory(dir.path() + "/out.face");
                   },
                   "exec \"$0\" convert \"$1\" -o \"$2\"",
                   "out.face: cannot write: Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two meshtool runs write different meshes to one set at the same time, round after round: the
// set must always be one of the two meshes whole.
TEST(TetGenSet, IsNeverMixedByConcurrentWriters) {
  const TempDir dir;
  const std::string small = boxFile(dir, "3");
  const std::string large = boxFile(dir, "9");
  const std::string output = dir.path() + "/out.ele";
  const Mesh smallMesh = meshprobe::read(small);
  const Mesh largeMesh = meshprobe::read(large);
  for (int round = 0; round < 10; ++round) {
    ProgramRun first;
    ProgramRun second;
    std::thread writer([&] { first = runProgram(kMeshtool, {"convert", small, "-o", output}); });
    second = runProgram(kMeshtool, {"convert", large, "-o", output});
    writer.join();
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    const Mesh written = meshprobe::readTetGen(output);
    const Mesh& expected = written.nodeCount() == smallMesh.nodeCount() ? smallMesh : largeMesh;
    EXPECT_EQ(written.coordinates, expected.coordinates) << "round " << round;
    EXPECT_EQ(written.elements.ids(), expected.elements.ids()) << "round " << round;
    EXPECT_EQ(written.boundary.ids(), expected.boundary.ids()) << "round " << round;
  }
}

// fsync fails with EIO through a preloaded library: the run fails, and every target stays as it
// was, without a temporary file beside it. Under --no-sync nothing is synced, so the same run
// succeeds and leaves what a synced run leaves.
class FailingSync : public testing::TestWithParam<const char*> {};

// meshtool with `arguments`, every fsync failing.
ProgramRun withFailingSync(const std::vector<std::string>& arguments) {
  // A build with AddressSanitizer wants its runtime first among the libraries loaded.
  std::vector<std::string> command{
      "-c",
      "LD_PRELOAD=\"$0\" ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" "
      "exec \"$@\"",
      FSYNC_FAILS_LIBRARY, kMeshtool};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runProgram("/bin/sh", command);
}

ProgramRun convertWithFailingSync(const std::string& output,
                                  const std::vector<std::string>& extra) {
  std::vector<std::string> arguments{"convert", samples() + "/box-2x2x2.aneu", "-o", output};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return withFailingSync(arguments);
}

TEST_P(FailingSync, LeavesTheTargetAsItWas) {
  const TempDir dir;
  const std::string output = dir.path() + "/" + GetParam();
  ASSERT_EQ(runProgram(kMeshtool, {"convert", samples() + "/cube.aneu", "-o", output}).status, 0);
  const auto before = contentsOf(dir.path());
  const ProgramRun run = convertWithFailingSync(output, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(": cannot write: Input/output error\n"), std::string::npos) << run.err;
  EXPECT_EQ(contentsOf(dir.path()), before);
}

TEST_P(FailingSync, IsNotAskedForUnderNoSync) {
  const TempDir dir;
  const TempDir synced;
  const std::string output = dir.path() + "/" + GetParam();
  ASSERT_EQ(runProgram(kMeshtool, {"convert", samples() + "/cube.aneu", "-o", output}).status, 0);
  ASSERT_EQ(runProgram(kMeshtool, {"convert", samples() + "/box-2x2x2.aneu", "-o",
                                   synced.path() + "/" + GetParam()})
                .status,
            0);
  const ProgramRun run = convertWithFailingSync(output, {"--no-sync"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(contentsOf(dir.path()), contentsOf(synced.path()));
}

INSTANTIATE_TEST_SUITE_P(Targets, FailingSync, testing::Values("out.aneu", "out.ele", "out.xdmf"),
                         [](const auto& info) { return std::string(info.param).substr(4); });

// Beyond one thread the XDMF writer allocates the space of its datasets and writes them through
// a mapping of it. Where fallocate is refused (a preloaded one fails), the pair must still be
// written, byte for byte as where it is not, or the run fail with the reason and leave the old
// pair as it was.
struct RefusedAllocation {
  const char* name;
  int error;
  const char* message;  // empty where the run succeeds
};

class XdmfWithoutAllocation : public testing::TestWithParam<RefusedAllocation> {};

TEST_P(XdmfWithoutAllocation, WritesThePairOrLeavesTheOldOne) {
  const TempDir dir;
  const TempDir written;
  const TempDir inputs;
  // Datasets of more than one block of rows at every thread count.
  const std::string input = boxFile(inputs, "30");
  ASSERT_EQ(runProgram(kMeshtool,
                       {"convert", input, "-o", written.path() + "/out.xdmf", "--threads", "4"})
                .status,
            0);
  const std::string output = dir.path() + "/out.xdmf";
  ASSERT_EQ(runProgram(kMeshtool, {"convert", samples() + "/cube.aneu", "-o", output}).status, 0);
  const auto before = contentsOf(dir.path());
  const std::string called = inputs.path() + "/fallocate-called";
  const ProgramRun run = runProgram(
      "/bin/sh", {"-c",
                  "FALLOCATE_ERRNO=$1 FALLOCATE_CALLED=$2 LD_PRELOAD=\"$0\" "
                  "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" "
                  "exec \"$3\" convert \"$4\" -o \"$5\" --threads 4",
                  FALLOCATE_FAILS_LIBRARY, std::to_string(GetParam().error), called, kMeshtool,
                  input, output});
  EXPECT_TRUE(std::filesystem::exists(called)) << "fallocate was not called";
  if (std::string(GetParam().message).empty()) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(dir.path() + "/out.h5"), readFile(written.path() + "/out.h5"));
    EXPECT_EQ(readFile(output), readFile(written.path() + "/out.xdmf"));
    return;
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "meshtool: " + dir.path() + "/out.h5: cannot write: " + GetParam().message + "\n");
  EXPECT_EQ(contentsOf(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Xdmf, XdmfWithoutAllocation,
                         testing::Values(RefusedAllocation{"Unsupported", EOPNOTSUPP, ""},
                                         RefusedAllocation{"FullDisk", ENOSPC,
                                                           "No space left on device"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The files of a split partition are one set, unsynced alike under --no-sync.
TEST(FailingSyncOfASplit, IsNotAskedForUnderNoSync) {
  const TempDir dir;
  const TempDir synced;
  const std::vector<std::string> partition{
      "partition", samples() + "/box-2x2x2.aneu", "-n", "2", "--split", "-o"};
  std::vector<std::string> syncedRun = partition;
  syncedRun.push_back(synced.path() + "/part.pvtu");
  ASSERT_EQ(runProgram(kMeshtool, syncedRun).status, 0);
  std::vector<std::string> unsyncedRun = partition;
  unsyncedRun.insert(unsyncedRun.end(), {dir.path() + "/part.pvtu", "--no-sync"});
  const ProgramRun run = withFailingSync(unsyncedRun);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(contentsOf(dir.path()), contentsOf(synced.path()));
  // The same run synced fails, and adds nothing.
  std::vector<std::string> failedRun = partition;
  failedRun.push_back(dir.path() + "/other.pvtu");
  EXPECT_EQ(withFailingSync(failedRun).status, 1);
  EXPECT_EQ(contentsOf(dir.path()), contentsOf(synced.path()));
}

// SIGINT comes right after the first rename of a set of files (a preloaded rename raises it).
// Signals are held off while the files of a set are renamed, so the signal ends the run (status
// 130 from the shell) only once the whole new set is in place: never a mix of old and new files,
// nor a temporary. Each case's files must be those of an undisturbed run, byte for byte, and
// read as its mesh.
struct SetCase {
  const char* name;
  std::vector<std::string> arguments;  // meshtool's, with IN and OUT for the input and the target
  const char* target;
  const char* readBack;  // a file of the set that reads as a mesh (a part of a split)
};

class SigintBetweenRenames : public testing::TestWithParam<SetCase> {};

std::vector<std::string> argumentsFor(const SetCase& set, const std::string& input,
                                      const std::string& output) {
  std::vector<std::string> arguments;
  for (const std::string& argument : set.arguments)
    arguments.push_back(argument == "IN" ? input : argument == "OUT" ? output : argument);
  return arguments;
}

TEST_P(SigintBetweenRenames, LeavesTheWholeNewSet) {
  const SetCase& set = GetParam();
  const TempDir dir;
  const TempDir undisturbed;
  const std::string input = boxFile(dir, "3");
  const std::string output = dir.path() + "/" + set.target;
  const std::string reference = undisturbed.path() + "/" + set.target;
  ASSERT_EQ(runProgram(kMeshtool, argumentsFor(set, input, reference)).status, 0);
  ASSERT_EQ(runProgram(kMeshtool, argumentsFor(set, boxFile(dir, "2"), output)).status, 0);
  const auto before = entriesOf(dir.path());

  std::vector<std::string> command{
      "-c",
      "LD_PRELOAD=\"$0\" ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" "
      "\"$@\"",
      SIGINT_AFTER_RENAME_LIBRARY, kMeshtool};
  for (const std::string& argument : argumentsFor(set, input, output)) command.push_back(argument);
  const ProgramRun run = runProgram("/bin/sh", command);

  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_EQ(entriesOf(dir.path()), before);
  for (const auto& [name, content] : contentsOf(undisturbed.path()))
    EXPECT_EQ(readFile(dir.path() + "/" + name), content) << name;
  const Mesh written = meshprobe::read(dir.path() + "/" + set.readBack);
  const Mesh expected = meshprobe::read(undisturbed.path() + "/" + set.readBack);
  EXPECT_EQ(written.coordinates, expected.coordinates);
  EXPECT_EQ(written.elements.ids(), expected.elements.ids());
  EXPECT_EQ(written.boundary.ids(), expected.boundary.ids());
}

INSTANTIATE_TEST_SUITE_P(
    Sets, SigintBetweenRenames,
    testing::Values(SetCase{"TetGen", {"convert", "IN", "-o", "OUT"}, "out.ele", "out.ele"},
                    SetCase{"Xdmf", {"convert", "IN", "-o", "OUT"}, "out.xdmf", "out.xdmf"},
                    SetCase{"SplitVtu",
                            {"partition", "IN", "-n", "3", "--split", "-o", "OUT"},
                            "out.vtu",
                            "out_0.vtu"}),
    [](const auto& info) { return std::string(info.param.name); });

// Names up to the longest that a directory takes (255 bytes here) are written; the temporary
// file's name is cut to fit.
class LongTargetName : public testing::TestWithParam<std::size_t> {};

TEST_P(LongTargetName, IsWrittenAndLeavesOnlyTheTarget) {
  const TempDir dir;
  const std::string name = std::string(GetParam() - 5, 'n') + ".aneu";
  meshprobe::write(testsupport::twoTetrahedra(false), dir.path() + "/" + name);
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{name});
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongTargetName, testing::Values(242, 243, 250, 255));

// Runs meshtool as the unprivileged user `uid` in the groups `groups`, where the test runs as root.
ProgramRun meshtoolAs(uid_t uid, const std::string& groups, const std::vector<std::string>& args) {
  std::vector<std::string> all{"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
                               "--groups=" + groups, kMeshtool};
  all.insert(all.end(), args.begin(), args.end());
  return runProgram("/usr/bin/setpriv", all);
}

// A directory that other users may enter and write.
std::string sharedDirectory(const TempDir& dir) {
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  const std::string shared = dir.path() + "/shared";
  std::filesystem::create_directory(shared);
  std::filesystem::permissions(shared, std::filesystem::perms::all);
  return shared;
}

constexpr uid_t kUser = 4711;
constexpr gid_t kGroup = 4712;

// Root with setpriv, and a meshtool that another user can start: a build tree in a directory
// that only root may enter (a private temporary directory, say) keeps its library from others.
bool canRunAsOthers() {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) return false;
  return meshtoolAs(kUser, std::to_string(kGroup), {"--version"}).status == 0;
}

TEST(ReplacedFile, KeepsItsOwnerAndGroupForRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  const TempDir dir;
  const std::string target = dir.write("out.aneu", "old\n");
  ASSERT_EQ(::chown(target.c_str(), kUser, kGroup), 0);
  meshprobe::write(testsupport::twoTetrahedra(false), target);
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kUser);
  EXPECT_EQ(status.st_gid, kGroup);
}

// A file of root's and a group, writable by the group, rewritten by a member of the group: the
// group keeps it (and its write access), as `>` would keep it; the owner is the writer.
TEST(ReplacedFile, KeepsItsGroupForAMemberOfIt) {
  if (!canRunAsOthers())
    GTEST_SKIP() << "needs root, setpriv and a meshtool that another user can run";
  const TempDir dir;
  const std::string shared = sharedDirectory(dir);
  const std::string target = shared + "/out.aneu";
  ASSERT_EQ(runProgram(kMeshtool, {"convert", samples() + "/cube.aneu", "-o", target}).status, 0);
  ASSERT_EQ(::chown(target.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
  const ProgramRun run = meshtoolAs(kUser, std::to_string(kGroup),
                                    {"convert", samples() + "/tetra.aneu", "-o", target});
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_gid, kGroup);
  EXPECT_EQ(status.st_mode & 07777, 0664u);
  EXPECT_EQ(readFile(target), readFile(samples() + "/tetra.aneu"));
}

// A writable file in a directory that is not: the message says why the file is not written and
// what to do, and the file stays as it was.
TEST(ReplacedFile, InADirectoryThatTakesNoTemporaryFileIsExplained) {
  if (!canRunAsOthers())
    GTEST_SKIP() << "needs root, setpriv and a meshtool that another user can run";
  const TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  const std::string closed = dir.path() + "/closed";
  std::filesystem::create_directory(closed);
  const std::string target = dir.write("closed/out.aneu", "old\n");
  std::filesystem::permissions(target, std::filesystem::perms::all);
  const ProgramRun run = meshtoolAs(kUser, std::to_string(kGroup),
                                    {"convert", samples() + "/tetra.aneu", "-o", target});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "meshtool: " + target +
                         ": cannot write: no temporary file can be made beside it in " + closed +
                         " (Permission denied), and a file is replaced only through one; make " +
                         closed + " writable, or write the file elsewhere and move it\n");
  EXPECT_EQ(readFile(target), "old\n");
}

}  // namespace
