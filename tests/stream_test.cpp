// The program on inputs that are not regular files: a FIFO that carries a mesh, a FIFO or a
// device that streams binary bytes, and /dev/null.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "FifoWriter.h"
#include "TestSupport.h"

namespace {

using testsupport::operator<<;  // cases print by name

using testsupport::FifoWriter;
using testsupport::ProgramRun;
using testsupport::runProgram;
using testsupport::TempDir;

// A reader that read a device to its end would take all memory there is: under this limit it
// runs out instead, and the test fails without taking the machine down.
constexpr unsigned long long kMemoryLimit = 512ULL << 20;

void expectSameRun(const ProgramRun& run, const ProgramRun& expected) {
  EXPECT_EQ(run.out, expected.out);
  EXPECT_EQ(run.err, expected.err);
  EXPECT_EQ(run.status, expected.status);
}

// Runs the program on `name` in a directory of its own, where `makeInput` puts the input.
template <typename MakeInput>
ProgramRun runOn(const TempDir& root, const std::string& directory, const std::string& name,
                 MakeInput makeInput) {
  const std::string dir = root.path() + "/" + directory;
  std::filesystem::create_directory(dir);
  return makeInput(dir + "/" + name, [&] {
    return runProgram(testsupport::meshprobeBinary(), {name}, dir, kMemoryLimit);
  });
}

class MeshThroughFifo : public testing::TestWithParam<const char*> {};

TEST_P(MeshThroughFifo, LoadsAsTheFileDoes) {
  const std::string source = testsupport::sourceDir() + "/" + GetParam();
  const std::string name = std::filesystem::path(source).filename().string();
  const std::string content = testsupport::readFile(source);
  const TempDir root;

  const ProgramRun fromFile = runOn(root, "file", name, [&](const std::string& path, auto run) {
    std::filesystem::copy_file(source, path);
    return run();
  });
  const ProgramRun fromFifo = runOn(root, "fifo", name, [&](const std::string& path, auto run) {
    FifoWriter writer(path, content);
    const ProgramRun result = run();
    EXPECT_EQ(writer.finish(), content.size());
    return result;
  });

  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
  expectSameRun(fromFifo, fromFile);
}

INSTANTIATE_TEST_SUITE_P(Samples, MeshThroughFifo,
                         testing::Values("myfile.aneu", "meshes/myfile.neu", "meshes/cube.aneu",
                                         "meshes/box-2x2x2.neu"));

std::string randomBytes(std::size_t count) {
  std::mt19937 random(15);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// The start of a mesh and then a control byte, and behind it random bytes without end (up to
// 64 MB): the program must stop at that byte, having read a few chunks at most.
TEST(BinaryThroughFifo, IsRefusedWithinTheFirstKilobytes) {
  constexpr std::size_t kWriterLimit = 64 << 20;
  constexpr std::size_t kReadAtMost = 256 << 10;
  const TempDir root;
  std::size_t written = 0;
  const ProgramRun run = runOn(root, "fifo", "stream.aneu", [&](const std::string& path, auto go) {
    FifoWriter writer(path, "4 3\n0 0 0\n1 0\x7f", randomBytes(64 << 10), kWriterLimit);
    const ProgramRun result = go();
    written = writer.finish();
    return result;
  });

  EXPECT_EQ(run.err,
            "meshprobe: stream.aneu:3:4: expected mesh text, found byte 0x7f at offset 13\n");
  EXPECT_EQ(run.out, "Working with file stream.aneu\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_LE(written, kReadAtMost) << "the program read on past the byte it could not take";
}

// Well-formed text without end has no byte to refuse: it is read until memory runs out, which
// ends the program with the clear message (a stream has no file size to show).
TEST(EndlessTextThroughFifo, RunsOutOfMemoryWithOneClearLine) {
  if (!testsupport::memoryLimitApplies())
    GTEST_SKIP() << "no address-space limit in a build with AddressSanitizer";
  constexpr unsigned long long kSmallLimit = 192ULL << 20;
  const TempDir root;
  const std::string dir = root.path();
  FifoWriter writer(dir + "/endless.aneu", "2147483647 3\n", std::string(1 << 16, ' ') + "0\n",
                    std::size_t{1} << 30);
  const ProgramRun run =
      runProgram(testsupport::meshprobeBinary(), {"endless.aneu"}, dir, kSmallLimit);
  const std::size_t written = writer.finish();

  EXPECT_EQ(run.err, "meshprobe: out of memory while loading endless.aneu (not a regular file)\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_LT(written, std::size_t{1} << 30) << "the program read all that was written";
}

struct DeviceCase {
  const char* name;
  const char* device;
  const char* link;
  // The error after "meshprobe: LINK:", or only its start where the bytes are random.
  std::string error;
  bool errorIsPrefix;
};

class BinaryDevice : public testing::TestWithParam<DeviceCase> {};

TEST_P(BinaryDevice, IsRefusedAtItsFirstBinaryByte) {
  const DeviceCase& device = GetParam();
  const TempDir root;
  const ProgramRun run = runOn(root, "dev", device.link, [&](const std::string& path, auto go) {
    std::filesystem::create_symlink(device.device, path);
    return go();
  });

  const std::string expected = "meshprobe: " + std::string(device.link) + ":" + device.error;
  if (device.errorIsPrefix) {
    EXPECT_EQ(run.err.rfind(expected, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(": expected mesh text, found byte 0x"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  } else {
    EXPECT_EQ(run.err, expected + "\n");
  }
  EXPECT_EQ(run.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, BinaryDevice,
    testing::Values(DeviceCase{"Zero", "/dev/zero", "zero.aneu",
                               "1:1: expected mesh text, found byte 0x00 at offset 0", false},
                    DeviceCase{"Urandom", "/dev/urandom", "random.neu", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DevNull, EndsAsAnEmptyFile) {
  const TempDir root;
  const ProgramRun empty = runOn(root, "file", "mesh.aneu", [&](const std::string& path, auto go) {
    root.write("file/mesh.aneu", "");
    (void)path;
    return go();
  });
  const ProgramRun null = runOn(root, "dev", "mesh.aneu", [&](const std::string& path, auto go) {
    std::filesystem::create_symlink("/dev/null", path);
    return go();
  });

  EXPECT_EQ(empty.err, "meshprobe: mesh.aneu:1:1: expected node count, found end of file\n");
  EXPECT_EQ(empty.status, 1);
  expectSameRun(null, empty);
}

}  // namespace

// MSH may be binary, so a stream of it cannot be told by a byte that no text holds: its first
// chunk must hold $MeshFormat and a valid header, the rest of an ASCII file must be text, and
// the sections are read as they arrive. Each case streams its head and then random bytes (or its
// own tail) without end (up to 64 MB), or names a device; meshtool must stop within the first
// chunks, under the memory limit.
using testsupport::operator<<;  // cases print by name

struct MshStreamCase {
  const char* name;
  const char* device;  // a link to it is the input; a FIFO carries `head` where there is none
  std::string head;
  std::string error;                         // a part of the one line after "meshtool: stream.msh:"
  std::string tail = randomBytes(64 << 10);  // what the FIFO carries behind `head`, again and again
};

class MshStream : public testing::TestWithParam<MshStreamCase> {};

const std::string kBinary41 = std::string("$MeshFormat\n4.1 1 8\n\x01\0\0\0\n$EndMeshFormat\n", 40);
const std::string kBinary22 = std::string("$MeshFormat\n2.2 1 8\n\x01\0\0\0\n$EndMeshFormat\n", 40);
const std::string kAscii41 = "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n";
const std::string kZeros(64 << 10, '\0');

std::string repeated(const std::string& text) {
  std::string bytes;
  while (bytes.size() < (64 << 10)) bytes += text;
  return bytes;
}

TEST_P(MshStream, IsRefusedWithinTheFirstChunks) {
  constexpr std::size_t kWriterLimit = 64 << 20;
  constexpr std::size_t kReadAtMost = 256 << 10;
  const MshStreamCase& stream = GetParam();
  const TempDir root;
  const std::string path = root.path() + "/stream.msh";
  const auto run = [&] {
    return runProgram(MESHTOOL_BINARY, {"info", "stream.msh"}, root.path(), kMemoryLimit);
  };
  ProgramRun result;
  if (stream.device != nullptr) {
    std::filesystem::create_symlink(stream.device, path);
    result = run();
  } else {
    FifoWriter writer(path, stream.head, stream.tail, kWriterLimit);
    result = run();
    EXPECT_LE(writer.finish(), kReadAtMost) << "meshtool read on past the first chunks";
  }
  EXPECT_EQ(result.err.rfind("meshtool: stream.msh:", 0), 0u) << result.err;
  EXPECT_NE(result.err.find(stream.error), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  EXPECT_EQ(result.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MshStream,
    testing::Values(
        MshStreamCase{"Zero", "/dev/zero", "", "1:1: expected $MeshFormat, found \""},
        // Random bytes may begin with white space: the word is where they end.
        MshStreamCase{"Urandom", "/dev/urandom", "", ": expected $MeshFormat, found \""},
        MshStreamCase{"NoHeader", nullptr, "", ": expected $MeshFormat, found \""},
        MshStreamCase{"UnknownVersion", nullptr, "$MeshFormat\n3.0 0 8\n",
                      "2:1: expected MSH version 4.1 or 2.2, found version \"3.0\""},
        MshStreamCase{"AsciiThenBinary", nullptr, "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n",
                      ": expected mesh text, found byte 0x"},
        MshStreamCase{"BinaryHeaderThenZeros", nullptr, kBinary41,
                      "5:1: expected a section such as $Nodes, found \"\\x00\"", kZeros},
        // A section's counts and records are read as they arrive.
        MshStreamCase{"BinaryNodesThenZeros", nullptr, kBinary41 + "$Nodes\n",
                      "6:33: expected $EndNodes, found \"\\x00\\x00", kZeros},
        MshStreamCase{"BinaryNodesThenRandomBytes", nullptr, kBinary41 + "$Nodes\n",
                      " byte 47: expected number of entity blocks of $Nodes, found "},
        MshStreamCase{"BinaryElementsThenRandomBytes", nullptr, kBinary41 + "$Elements\n",
                      " byte 50: expected number of entity blocks of $Elements, found "},
        MshStreamCase{"Binary22NodesThenZeros", nullptr, kBinary22 + "$Nodes\n",
                      "6:1: expected number of nodes of $Nodes, found \"\\x00\\x00", kZeros},
        MshStreamCase{"Binary22NodeRecordsThenZeros", nullptr, kBinary22 + "$Nodes\n3\n",
                      " byte 49: expected a node tag of 1 or more, found 0", kZeros},
        // A count that a file could hold reserves nothing before its records have come.
        MshStreamCase{"Binary22HugeNodeCountThenZeros", nullptr, kBinary22 + "$Nodes\n2147483646\n",
                      " byte 58: expected a node tag of 1 or more, found 0", kZeros},
        MshStreamCase{"Binary22ElementRecordsThenZeros", nullptr, kBinary22 + "$Elements\n3\n",
                      " byte 52: expected an element type that gmsh defines, found 0", kZeros},
        // Text without end that no MSH file holds.
        MshStreamCase{"AsciiNodesThenEndlessNumbers", nullptr, kAscii41 + "$Nodes\n",
                      "5:27: expected $EndNodes, found \"1\"", repeated("1 ")},
        MshStreamCase{"AsciiNodesThenAnEndlessNumber", nullptr, kAscii41 + "$Nodes\n",
                      "5:1: expected number of entity blocks of $Nodes, found \"1111",
                      repeated("1")}),
    [](const auto& info) { return std::string(info.param.name); });

// A huge file of zeros (sparse: it takes no disk) is refused by its first chunk, before it is
// mapped: under the memory limit, a mapping of it all would fail.
class HugeSparseFile : public testing::TestWithParam<std::pair<const char*, std::string>> {};

std::string forty(const std::string& text) {
  std::string repeated;
  for (int k = 0; k < 40; ++k) repeated += text;
  return repeated;
}

TEST_P(HugeSparseFile, IsRefusedByItsFirstBytes) {
  const auto& [name, error] = GetParam();
  const TempDir root;
  std::filesystem::resize_file(root.write(name, ""), std::uintmax_t{2} << 30);
  const ProgramRun run = runProgram(MESHTOOL_BINARY, {"info", name}, root.path(), kMemoryLimit);
  EXPECT_EQ(run.err, "meshtool: " + std::string(name) + ":" + error + "\n");
  EXPECT_EQ(run.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, HugeSparseFile,
    testing::Values(std::pair{"zeros.aneu", "1:1: expected mesh text, found byte 0x00 at offset 0"},
                    std::pair{"zeros.msh",
                              "1:1: expected $MeshFormat, found \"" + forty("\\x00") + "...\""}),
    [](const auto& info) { return std::string(info.param.first).substr(6); });
