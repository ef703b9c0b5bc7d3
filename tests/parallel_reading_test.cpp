// The text readers give the same tables and the same first error at every thread count: files
// large enough to be read chunk by chunk in parallel (meshgen boxes and a gmsh tutorial mesh in
// every text format), whole and with faults at places spread over them. And the chunks of a text
// count its tokens and lines as a plain scan does.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "StoreComparison.h"
#include "TestSupport.h"
#include "input/TextChunks.h"
#include "meshprobe/AneuMeshLoader.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/MeshIO.h"
#include "meshprobe/NeuMeshLoader.h"
#include "meshprobe/Threads.h"
#include "parallel/Parallel.h"

namespace {

using testsupport::operator<<;
using testsupport::TempDir;

const int kThreadCounts[] = {2, 7};

// --- the chunks of a text ---

bool isBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

struct ChunkCase {
  const char* name;
  std::string alphabet;  // the bytes the random text is drawn from; empty: every byte
  std::size_t chunkBytes;
};

class TextChunking : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(TextChunking, CountsTokensAndLinesAsAPlainScan) {
  const ChunkCase& row = GetParam();
  std::mt19937 random(7);
  for (const std::size_t size : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1000, 4099, 9000}) {
    std::string text(size, ' ');
    for (char& c : text) {
      c = row.alphabet.empty() ? static_cast<char>(random() & 0xff)
                               : row.alphabet[random() % row.alphabet.size()];
    }
    for (const int threads : {1, 7}) {
      meshprobe::setThreadCount(threads);
      const TextChunks chunks(text, row.chunkBytes);
      std::vector<std::size_t> starts;
      for (std::size_t at = 0; at < size; ++at)
        if (!isBlank(text[at]) && (at == 0 || isBlank(text[at - 1]))) starts.push_back(at);
      ASSERT_EQ(chunks.tokens(), starts.size()) << size;
      for (std::size_t token = 0; token <= starts.size(); ++token) {
        ASSERT_EQ(chunks.offsetOfToken(token), token < starts.size() ? starts[token] : size)
            << "token " << token << " of " << size << " bytes";
      }
      std::size_t before = 0;
      for (std::size_t at = 0; at <= size; ++at) {
        while (before < starts.size() && starts[before] < at) ++before;
        ASSERT_EQ(chunks.tokensBefore(at), before) << "offset " << at << " of " << size;
        const TextPosition expected = positionInText(text, at);
        const TextPosition counted = positionFrom(text, at, chunks.originBefore(at));
        ASSERT_EQ(counted.line, expected.line) << "offset " << at << " of " << size;
        ASSERT_EQ(counted.column, expected.column) << "offset " << at << " of " << size;
      }
    }
  }
  meshprobe::setThreadCount(0);
}

const ChunkCase kChunkCases[] = {
    {"EveryByteInSmallChunks", "", 5},
    {"EveryByteInLargeChunks", "", 1000},
    {"EveryByteInOneChunk", "", 10000},
    {"LinesInOneChunk", "7 \n", 10000},
    {"NumbersAndWhiteSpace", "0123456789.-e \t\n\r\v\f", 3},
    {"MostlyWhiteSpace", "  \n\n\t\r1", 16},
    {"LongTokens", "abcdefghijklmnop\n", 2},
    {"ByteChunks", "1 \n\xa0\x85", 1},
};

INSTANTIATE_TEST_SUITE_P(Texts, TextChunking, ::testing::ValuesIn(kChunkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the readers ---

// What a read gives: the mesh, or the error that ended it.
struct Outcome {
  std::string error;  // "TYPE: MESSAGE" as comparison::errorOf words it, "" for a mesh
  long long line = 0;
  long long column = 0;
  meshprobe::Mesh mesh;
};

Outcome readAt(int threads, const std::string& path) {
  meshprobe::setThreadCount(threads);
  Outcome outcome;
  outcome.error = comparison::errorOf([&] {
    try {
      outcome.mesh = meshprobe::read(path);
    } catch (const MeshFormatError& error) {
      outcome.line = error.line();
      outcome.column = error.column();
      throw;
    }
  });
  return outcome;
}

// A store's load, and what it kept.
struct StoreOutcome {
  std::string error;
  std::unique_ptr<MeshLoader> store;
};

StoreOutcome loadAt(int threads, const std::string& path) {
  meshprobe::setThreadCount(threads);
  StoreOutcome outcome;
  if (path.find(".aneu") != std::string::npos) {
    auto store = std::make_unique<AneuMeshLoader>();
    outcome.error = comparison::errorOf([&] { store->LoadMesh(path, nullptr); });
    outcome.store = std::move(store);
  } else {
    auto store = std::make_unique<NeuMeshLoader>();
    outcome.error = comparison::errorOf([&] { store->LoadMesh(path, nullptr); });
    outcome.store = std::move(store);
  }
  return outcome;
}

// Reads `path` at one thread and at every other count, and expects the same outcome; for ANEU
// and NEU also from the store, which must agree with the compact mesh as well.
void expectSameAtEveryCount(const std::string& path) {
  const Outcome serial = readAt(1, path);
  for (const int threads : kThreadCounts) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const Outcome parallel = readAt(threads, path);
    EXPECT_EQ(parallel.error, serial.error);
    EXPECT_EQ(parallel.line, serial.line);
    EXPECT_EQ(parallel.column, serial.column);
    if (serial.error.empty()) {
      EXPECT_EQ(comparison::meshDifference(serial.mesh, parallel.mesh), "");
    }
  }
  const bool store =
      path.find(".aneu") != std::string::npos || path.find(".neu") != std::string::npos;
  if (!store) return;
  const StoreOutcome serialStore = loadAt(1, path);
  EXPECT_EQ(serialStore.error, serial.error);
  if (serial.error.empty()) {
    EXPECT_EQ(comparison::tableDifference(serial.mesh, *serialStore.store), "");
  }
  const std::string serialRows = comparison::storeRows(*serialStore.store);
  for (const int threads : kThreadCounts) {
    SCOPED_TRACE(std::to_string(threads) + " threads, store");
    const StoreOutcome parallel = loadAt(threads, path);
    EXPECT_EQ(parallel.error, serial.error);
    EXPECT_EQ(comparison::storeRows(*parallel.store), serialRows);
  }
  meshprobe::setThreadCount(0);
}

// A fault put into a file's text: the token at `fraction` of its bytes (the first that starts
// there or behind) replaced, or the text cut there.
struct Fault {
  double fraction;
  std::string replacement;  // "": the text ends there
};

std::string withFaults(std::string text, const std::vector<Fault>& faults) {
  // From the last to the first, so that the fractions stay where they were.
  for (auto fault = faults.rbegin(); fault != faults.rend(); ++fault) {
    std::size_t at = static_cast<std::size_t>(fault->fraction * static_cast<double>(text.size()));
    if (fault->replacement.empty()) {
      text.resize(at);
      continue;
    }
    while (at < text.size() && !isBlank(text[at])) ++at;
    while (at < text.size() && isBlank(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !isBlank(text[end])) ++end;
    text.replace(at, end - at, fault->replacement);
  }
  return text;
}

struct FaultCase {
  const char* name;
  std::vector<Fault> faults;
};

const FaultCase kFaultCases[] = {
    {"Whole", {}},
    {"WordEarly", {{0.05, "x"}}},
    {"WordInTheMiddle", {{0.5, "1.5.5"}}},
    {"TwoWordsTheFirstCounts", {{0.45, "x"}, {0.8, "y"}}},
    {"ManyWords", {{0.3, "a"}, {0.31, "b"}, {0.6, "c"}, {0.9, "d"}}},
    {"IntBeyondRange", {{0.7, "99999999999"}}},
    {"ExtraNumberShiftsTheRecords", {{0.4, "1 2"}}},
    {"MissingNumber", {{0.6, " "}}},
    {"CutShort", {{0.75, ""}}},
    {"WindowsLineEndsAndAWord", {{0.55, "\r\n\r\nz"}}},
};

struct ReaderFile {
  const char* name;
  const char* extension;
  std::optional<meshprobe::Format> format;  // written as; nullopt: from the extension
  meshprobe::WriteOptions options;
};

meshprobe::WriteOptions msh(const char* version, bool binary) {
  meshprobe::WriteOptions options;
  options.mshVersion = version;
  options.binary = binary;
  return options;
}

const ReaderFile kReaderFiles[] = {
    {"Aneu", ".aneu", std::nullopt, {}},  {"Neu", ".neu", std::nullopt, {}},
    {"Msh41", ".msh", std::nullopt, {}},  {"Msh22", ".msh", std::nullopt, msh("2.2", false)},
    {"TetGen", ".ele", std::nullopt, {}},
};

struct ReaderCase {
  std::string name;
  ReaderFile file;
  FaultCase fault;
};

// Binary MSH, whose blocks are decoded in parallel: a fault put in as into text lands in the
// records or in a block's header, or shifts every byte behind it.
const ReaderFile kBinaryFiles[] = {
    {"Msh41Binary", ".msh", std::nullopt, msh("4.1", true)},
    {"Msh22Binary", ".msh", std::nullopt, msh("2.2", true)},
};

std::vector<ReaderCase> readerCases() {
  std::vector<ReaderCase> cases;
  const auto add = [&cases](const ReaderFile& file) {
    for (const FaultCase& fault : kFaultCases)
      cases.push_back({std::string(file.name) + fault.name, file, fault});
  };
  for (const ReaderFile& file : kReaderFiles) add(file);
  for (const ReaderFile& file : kBinaryFiles) add(file);
  return cases;
}

// A meshgen box of 30 x 30 x 30 cubes (162,000 tetrahedra, some 5 MB of ANEU): several chunks.
const meshprobe::Mesh& box() {
  static const meshprobe::Mesh mesh = [] {
    const TempDir dir;
    const std::string path = dir.path() + "/box.aneu";
    const testsupport::ProgramRun run =
        testsupport::runProgram(testsupport::meshgenBinary(), {"-o", path, "30"});
    EXPECT_EQ(run.status, 0) << run.err;
    return meshprobe::read(path);
  }();
  return mesh;
}

// The text that the library writes for `file`; a TetGen fault goes into the .ele, the largest.
std::string writtenText(const meshprobe::Mesh& mesh, const ReaderFile& file,
                        const std::string& path) {
  meshprobe::write(mesh, path, file.format, file.options);
  return testsupport::readFile(path);
}

class ParallelReading : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ParallelReading, GivesTheSerialTablesOrItsFirstError) {
  const ReaderCase& row = GetParam();
  const TempDir dir;
  const std::string path = dir.path() + "/box" + row.file.extension;
  const std::string text = writtenText(box(), row.file, path);
  ASSERT_GT(text.size(), 2 * TextChunks::kChunkBytes) << "too small to be read in parallel";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << withFaults(text, row.fault.faults);
  expectSameAtEveryCount(path);
}

INSTANTIATE_TEST_SUITE_P(Boxes, ParallelReading, ::testing::ValuesIn(readerCases()),
                         [](const auto& info) { return info.param.name; });

// 2.2's ASCII elements as files may lay them out, read in parts of a few bytes each: the parts
// start at line starts, so a record across lines, records sharing a line, blank lines and CRLF
// test that they still meet where a serial read goes; tags out of order, copies, a table of two
// kinds and skipped kinds, that the tables come out the same; faults, that the same first error
// is reported at the same line and column.
struct Elements22 {
  const char* name;
  const char* records;  // the count and the records of $Elements
};

const Elements22 kElements22[] = {
    {"OneRecordPerLine",
     "4\n1 4 2 1 1 1 2 3 4\n2 4 2 1 1 2 3 4 5\n3 2 2 7 1 1 2 3\n4 2 2 7 1 2 3 4\n"},
    {"RecordAcrossLines", "3\n1 4 2 1 1\n1 2 3 4\n2 4 2 1\n1 2 3 4 5\n3 2 2 7 1 1 2 3\n"},
    {"RecordsSharingALine", "3\n1 4 2 1 1 1 2 3 4 2 4 2 1 1 2 3 4 5\n3 2 2 7 1 1 2 3\n"},
    {"BlankLinesAndCrLf",
     "3\r\n\r\n1 4 2 1 1 1 2 3 4\r\n\r\n  2 4 2 1 1 2 3 4 5\r\n\t3 2 2 7 1 1 2 3\r\n"},
    {"TagsOutOfOrder",
     "4\n3 4 2 1 1 1 2 3 4\n1 4 2 1 1 2 3 4 5\n2 4 2 2 1 1 3 4 5\n9 2 2 7 1 1 2 3\n"},
    {"CopiesOfOneTag", "3\n1 4 2 1 1 1 2 3 4\n1 4 2 2 1 1 2 3 4\n2 4 2 1 1 2 3 4 5\n"},
    {"TwoKindsInATable", "3\n1 4 2 1 1 1 2 3 4\n2 7 2 1 1 1 2 3 4 5\n3 4 2 1 1 2 3 4 5\n"},
    {"SkippedKind", "3\n1 4 2 1 1 1 2 3 4\n2 21 2 1 1 1 2 3 4 5 1 2 3 4 5\n3 4 2 1 1 2 3 4 5\n"},
    {"NoTags", "2\n1 4 0 1 2 3 4\n2 2 0 1 2 3\n"},
    {"UnknownNode", "3\n1 4 2 1 1 1 2 3 4\n2 4 2 1 1 2 3 4 9\n3 4 2 1 1 1 2 3 9\n"},
    {"WordInARecord", "3\n1 4 2 1 1 1 2 3 4\n2 4 2 1 1 2 x 4 5\n3 4 2 1 1 1 y 3 4\n"},
    {"FewerRecordsThanTheCount", "4\n1 4 2 1 1 1 2 3 4\n2 4 2 1 1 2 3 4 5\n"},
    {"MoreRecordsThanTheCount", "1\n1 4 2 1 1 1 2 3 4\n2 4 2 1 1 2 3 4 5\n"},
    {"NegativeTag", "2\n-1 4 2 1 1 1 2 3 4\n2 4 2 1 1 2 3 4 5\n"},
};

class ParallelElements22 : public ::testing::TestWithParam<Elements22> {};

TEST_P(ParallelElements22, GivesTheSerialTablesOrItsFirstError) {
  const TempDir dir;
  const std::string path = dir.path() + "/elements.msh";
  std::ofstream(path, std::ios::binary) << "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n5\n"
                                        << "1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n5 1 1 1\n"
                                        << "$EndNodes\n$Elements\n"
                                        << GetParam().records << "$EndElements\n";
  for (const std::size_t chunkBytes : {1, 7, 16, 40}) {
    SCOPED_TRACE("chunks of " + std::to_string(chunkBytes) + " bytes");
    meshprobe::parallel::setTextChunkBytes(chunkBytes);
    expectSameAtEveryCount(path);
  }
  meshprobe::parallel::setTextChunkBytes(0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ParallelElements22, ::testing::ValuesIn(kElements22),
                         [](const auto& info) { return std::string(info.param.name); });

// A read tells its hook the bytes it has read, chunk by chunk or block by block of records:
// before its end for a file of several chunks, never backwards, the file's size at the end, and
// the tables are those of a read that nobody listens to.
class ReadProgress : public ::testing::TestWithParam<ReaderFile> {};

TEST_P(ReadProgress, CountsUpToTheFileSize) {
  const TempDir dir;
  const std::string path = dir.path() + "/box" + GetParam().extension;
  writtenText(box(), GetParam(), path);
  std::uint64_t total = 0;
  for (const std::string& file : testsupport::entriesOf(dir.path()))
    total += testsupport::readFile(dir.path() + "/" + file).size();
  for (const int threads : {1, 7}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    meshprobe::setThreadCount(threads);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    meshprobe::ReadOptions options;
    options.progress = [&calls](std::uint64_t done, std::uint64_t all) {
      calls.emplace_back(done, all);
    };
    const meshprobe::Mesh quiet = meshprobe::read(path);
    EXPECT_EQ(comparison::meshDifference(quiet, meshprobe::read(path, std::nullopt, options)), "");
    // A report before the end, then the end.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_LT(calls.front().first, total);
    for (std::size_t k = 0; k < calls.size(); ++k) {
      EXPECT_EQ(calls[k].second, total);
      if (k > 0) {
        EXPECT_GE(calls[k].first, calls[k - 1].first) << k;
      }
    }
    EXPECT_EQ(calls.back().first, total);
  }
  meshprobe::setThreadCount(0);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadProgress, ::testing::ValuesIn(kReaderFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// gmsh's own MSH files of its tutorial t5 (a cube with holes, 4.1 and 2.2), meshed finer than
// the tutorial does so that they take several chunks, whole and with faults.
TEST(ParallelReadingOfGmsh, GivesTheSerialTablesOrItsFirstError) {
  const std::string tutorial = "/usr/share/doc/gmsh-doc/doc/gmsh/tutorial/t5.geo.gz";
  if (std::system("command -v gmsh >/dev/null 2>&1") != 0 || !std::ifstream(tutorial).good())
    GTEST_SKIP() << "gmsh or its tutorials are not installed";
  const TempDir dir;
  const std::string geo = dir.path() + "/t5.geo";
  ASSERT_EQ(std::system(("gzip -dc " + tutorial + " > " + geo).c_str()), 0);
  const std::string msh41 = dir.path() + "/t5.msh";
  const std::string msh22 = dir.path() + "/t5-22.msh";
  ASSERT_EQ(std::system(("gmsh -3 -v 0 -clscale 0.5 " + geo + " -o " + msh41).c_str()), 0);
  ASSERT_EQ(std::system(("gmsh -v 0 " + msh41 + " -format msh22 -save -o " + msh22).c_str()), 0);
  for (const std::string& source : {msh41, msh22}) {
    const std::string text = testsupport::readFile(source);
    ASSERT_GT(text.size(), 2 * TextChunks::kChunkBytes) << source;
    for (const FaultCase& fault : kFaultCases) {
      SCOPED_TRACE(source + ", " + fault.name);
      const std::string path = dir.path() + "/faulty.msh";
      std::ofstream(path, std::ios::binary | std::ios::trunc) << withFaults(text, fault.faults);
      expectSameAtEveryCount(path);
    }
  }
}

}  // namespace
