// The committed fuzz corpus, replayed through the fuzzers' own exercise code in the plain build
// (and under the sanitizers in CI): every input that fuzzing ever kept stays a regression case,
// a finding among them too once it is added to the corpus. A finding aborts with its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MeshFuzzing.h"
#include "MshFuzzing.h"
#include "TestSupport.h"
#include "TetGenFuzzing.h"
#include "VtkFuzzing.h"
#include "formats/FormatModules.h"
#include "meshprobe/AneuMeshLoader.h"
#include "meshprobe/NeuMeshLoader.h"

namespace {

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
  const std::filesystem::path corpus =
      std::filesystem::path(testsupport::sourceDir()) / "fuzz" / "corpus" / format;
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(corpus))
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty()) << "no corpus in " << corpus;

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

}  // namespace
