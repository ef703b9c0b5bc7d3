// The committed fuzz corpus, replayed through the fuzzers' own exercise code in the plain build
// (and under the sanitizers in CI): every input that fuzzing ever kept stays a regression case,
// a finding among them too once it is added to the corpus. A finding aborts with its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "MeshFuzzing.h"
#include "MshFuzzing.h"
#include "StoreComparison.h"
#include "TestSupport.h"
#include "TetGenFuzzing.h"
#include "VtkFuzzing.h"
#include "formats/FormatModules.h"
#include "meshprobe/AneuMeshLoader.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/NeuMeshLoader.h"
#include "meshprobe/Threads.h"
#include "parallel/Parallel.h"

namespace {

std::vector<std::filesystem::path> corpusOf(const std::string& format) {
  const std::filesystem::path corpus =
      std::filesystem::path(testsupport::sourceDir()) / "fuzz" / "corpus" / format;
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(corpus))
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

std::unique_ptr<MeshLoader> readerFor(const std::string& format) {
  if (format == "aneu") return std::make_unique<AneuMeshLoader>();
  return std::make_unique<NeuMeshLoader>();
}

// The compact mesh's reader of the same format, as each fuzz target pairs them.
meshfuzz::CompactReader compactReaderFor(const std::string& format) {
  if (format == "aneu") return meshprobe::readAneu;
  return meshprobe::readNeu;
}

class CorpusReplay : public testing::TestWithParam<const char*> {};

TEST_P(CorpusReplay, EveryInputEndsAsTheReadersDocument) {
  const std::string format = GetParam();
  const std::vector<std::filesystem::path> inputs = corpusOf(format);
  ASSERT_FALSE(inputs.empty()) << "no corpus of " << format;

  for (const std::filesystem::path& input : inputs) {
    const std::string bytes = testsupport::readFile(input.string());
    const std::unique_ptr<MeshLoader> reader = readerFor(format);
    meshfuzz::loadAndExercise(*reader, compactReaderFor(format),
                              reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CorpusReplay, testing::Values("aneu", "neu"));

// The formats that only the compact mesh reads, each with its fuzz target's exercise.
struct CompactFormat {
  const char* name;
  void (*readAndExercise)(const std::uint8_t* data, std::size_t size);
};

void PrintTo(const CompactFormat& format, std::ostream* out) {
  *out << format.name;
}

class CompactCorpusReplay : public testing::TestWithParam<CompactFormat> {};

TEST_P(CompactCorpusReplay, EveryInputEndsAsTheReaderDocuments) {
  const std::filesystem::path corpus =
      std::filesystem::path(testsupport::sourceDir()) / "fuzz" / "corpus" / GetParam().name;
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = testsupport::readFile(entry.path().string());
    GetParam().readAndExercise(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++inputs;
  }
  EXPECT_GT(inputs, 0u) << "no corpus in " << corpus;
}

INSTANTIATE_TEST_SUITE_P(Formats, CompactCorpusReplay,
                         testing::Values(CompactFormat{"msh", meshfuzz::readMshAndExercise},
                                         CompactFormat{"tetgen", meshfuzz::readTetGenAndExercise},
                                         CompactFormat{"vtu", meshfuzz::readVtuAndExercise},
                                         CompactFormat{"vtk", meshfuzz::readVtkAndExercise}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the same outcome at every thread count ---

// A thread count and a size of the text readers' chunks, for as long as it lives; then every
// core and the readers' own size again.
class ThreadSetting {
 public:
  ThreadSetting(int threads, std::size_t chunkBytes) {
    meshprobe::setThreadCount(threads);
    meshprobe::parallel::setTextChunkBytes(chunkBytes);
  }
  ~ThreadSetting() {
    meshprobe::setThreadCount(0);
    meshprobe::parallel::setTextChunkBytes(0);
  }
  ThreadSetting(const ThreadSetting&) = delete;
  ThreadSetting& operator=(const ThreadSetting&) = delete;
};

// What a read gives: the error as comparison::errorOf words it, with its line and column, and
// the tables (for the store its records, also those that a failed load kept).
struct ReadOutcome {
  std::string error;
  meshprobe::Mesh mesh;
  std::string storeError;
  std::string storeRows;
};

std::string errorAt(const std::function<void()>& read) {
  long long line = 0;
  long long column = 0;
  const std::string error = comparison::errorOf([&] {
    try {
      read();
    } catch (const MeshFormatError& error) {
      line = error.line();
      column = error.column();
      throw;
    }
  });
  return error.empty() ? error : error + " @" + std::to_string(line) + ":" + std::to_string(column);
}

// Reads one corpus input of the format whose files are at `path` (for TetGen the .ele file).
using CorpusRead = ReadOutcome (*)(const std::string& path);

template <meshprobe::Mesh (*read)(const std::string&, const meshprobe::ReadOptions&)>
ReadOutcome readCompact(const std::string& path) {
  ReadOutcome outcome;
  outcome.error = errorAt([&] { outcome.mesh = read(path, {}); });
  return outcome;
}

template <typename Store,
          meshprobe::Mesh (*read)(const std::string&, const meshprobe::ReadOptions&)>
ReadOutcome readCompactAndStore(const std::string& path) {
  ReadOutcome outcome = readCompact<read>(path);
  Store store;
  outcome.storeError = errorAt([&] { store.LoadMesh(path, nullptr); });
  outcome.storeRows = comparison::storeRows(store);
  return outcome;
}

struct ThreadedCorpus {
  const char* name;
  CorpusRead read;
  std::size_t chunkBytes;  // of the text readers at 7 threads
  bool holdsBadInputs = true;
};

void PrintTo(const ThreadedCorpus& corpus, std::ostream* out) {
  *out << corpus.name << "/" << corpus.chunkBytes;
}

// The input's bytes as the format's files: one file, or for TetGen the .node, .ele and .face
// files that the fuzz target cuts its input into at NUL bytes.
std::string placeInput(const testsupport::TempDir& directory, const std::string& format,
                       const std::string& bytes) {
  if (format != "tetgen") return directory.write("input." + format, bytes);
  std::string_view rest(bytes);
  std::string ele;
  for (const char* const suffix : {".node", ".ele", ".face"}) {
    const std::size_t nul = rest.find('\0');
    const std::string path =
        directory.write(std::string("input") + suffix, std::string(rest.substr(0, nul)));
    if (ele.empty() && std::string_view(suffix) == ".ele") ele = path;
    // The .face file only where a NUL ends the .ele part.
    if (nul == std::string_view::npos && std::string_view(suffix) != ".node") {
      std::filesystem::remove(directory.path() + "/input.face");
      break;
    }
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  }
  return ele;
}

class CorpusAtThreads : public testing::TestWithParam<ThreadedCorpus> {};

// Every input is read on one thread, then on seven with chunks of a few bytes, so that even the
// corpus's small files are read chunk by chunk in parallel: the same tables, or the same first
// error with its line and column, byte for byte.
TEST_P(CorpusAtThreads, GivesTheOneThreadTablesOrError) {
  const ThreadedCorpus& corpus = GetParam();
  const std::vector<std::filesystem::path> inputs = corpusOf(corpus.name);
  ASSERT_FALSE(inputs.empty()) << "no corpus of " << corpus.name;
  const testsupport::TempDir directory;
  // One setting for all inputs in turn: a new count makes a new arena of threads.
  const auto readAll = [&](int threads, std::size_t chunkBytes) {
    const ThreadSetting setting(threads, chunkBytes);
    std::vector<ReadOutcome> outcomes;
    for (const std::filesystem::path& input : inputs)
      outcomes.push_back(
          corpus.read(placeInput(directory, corpus.name, testsupport::readFile(input.string()))));
    return outcomes;
  };
  const std::vector<ReadOutcome> serial = readAll(1, 0);
  const std::vector<ReadOutcome> parallel = readAll(7, corpus.chunkBytes);
  std::size_t refused = 0;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    SCOPED_TRACE(inputs[k].filename().string());
    EXPECT_EQ(parallel[k].error, serial[k].error);
    EXPECT_EQ(comparison::meshDifference(serial[k].mesh, parallel[k].mesh), "");
    EXPECT_EQ(parallel[k].storeError, serial[k].storeError);
    EXPECT_EQ(parallel[k].storeRows, serial[k].storeRows);
    refused += serial[k].error.empty() ? 0 : 1;
  }
  // A corpus of bad inputs must have made the comparison meet errors, not only meshes.
  if (corpus.holdsBadInputs) EXPECT_GT(refused, 0u);
}

constexpr auto kAneu = readCompactAndStore<AneuMeshLoader, meshprobe::readAneu>;
constexpr auto kNeu = readCompactAndStore<NeuMeshLoader, meshprobe::readNeu>;
constexpr auto kMsh = readCompact<meshprobe::readMsh>;
constexpr auto kTetGen = readCompact<meshprobe::readTetGen>;
constexpr auto kVtu = readCompact<meshprobe::readVtu>;
constexpr auto kVtk = readCompact<meshprobe::readVtk>;

INSTANTIATE_TEST_SUITE_P(
    Formats, CorpusAtThreads,
    testing::Values(ThreadedCorpus{"aneu", kAneu, 1}, ThreadedCorpus{"aneu", kAneu, 64},
                    ThreadedCorpus{"neu", kNeu, 1}, ThreadedCorpus{"neu", kNeu, 64},
                    ThreadedCorpus{"msh", kMsh, 1}, ThreadedCorpus{"msh", kMsh, 64},
                    ThreadedCorpus{"tetgen", kTetGen, 1}, ThreadedCorpus{"tetgen", kTetGen, 64},
                    ThreadedCorpus{"vtu", kVtu, 64, false}, ThreadedCorpus{"vtk", kVtk, 64, false}),
    [](const auto& info) {
      return std::string(info.param.name) + "_" + std::to_string(info.param.chunkBytes);
    });

}  // namespace
