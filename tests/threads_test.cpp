// The thread count (setThreadCount, MESHPROBE_THREADS, meshtool --threads) and the parallel
// loops, whose results must not depend on it.

#include "meshprobe/Threads.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "ThreadCount.h"
#include "meshprobe/ShownText.h"
#include "parallel/FreshPages.h"
#include "parallel/Parallel.h"

namespace {

using testsupport::operator<<;
using testsupport::ProgramRun;
using testsupport::runProgram;

using testsupport::ThreadCount;

// --- the count as users write it ---

struct CountText {
  const char* name;
  const char* text;
  int count;  // 0: refused
};

// Runs once for each row of kCountTexts.
class ThreadCountText : public ::testing::TestWithParam<CountText> {};

// A row with a positive count must parse to it. The others must throw, and the message has to
// start with the source name passed in and quote the text as quotedToken shows it.
TEST_P(ThreadCountText, IsDigitsFromOneToTheLimit) {
  const CountText& row = GetParam();
  if (row.count > 0) {
    EXPECT_EQ(meshprobe::threadCountFromText(row.text, "--threads"), row.count);
    return;
  }
  try {
    // The made-up source name shows that the message repeats the caller's argument and not a fixed
    // option name.
    meshprobe::threadCountFromText(row.text, "SOURCE");
    FAIL() << "accepted \"" << row.text << '"';
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(std::string(error.what()), "SOURCE: expected a thread count from 1 to 1024, found " +
                                             meshprobe::quotedToken(row.text));
  }
}

// The accepted rows include both ends of the range, and "08" shows that a leading zero does not
// mean octal. The refused rows step just outside the range (0 and 1025), overflow an int, or add a
// sign, a blank or other characters around digits that would be valid alone.
const CountText kCountTexts[] = {
    {"One", "1", 1},
    {"Seven", "7", 7},
    {"TheLimit", "1024", 1024},
    {"LeadingZero", "08", 8},
    {"Empty", "", 0},
    {"Zero", "0", 0},
    {"AboveTheLimit", "1025", 0},
    {"BeyondInt", "99999999999", 0},
    {"Negative", "-2", 0},
    {"Plus", "+2", 0},
    {"LeadingBlank", " 2", 0},
    {"TrailingBlank", "2 ", 0},
    {"TrailingNewline", "2\n", 0},
    {"Suffix", "2x", 0},
    {"Word", "abc", 0},
    {"Fraction", "2.5", 0},
};

INSTANTIATE_TEST_SUITE_P(Texts, ThreadCountText, ::testing::ValuesIn(kCountTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// Zero is left out here because setThreadCount accepts it, as the next test shows.
TEST(ThreadCount, RefusesCountsOutsideTheRange) {
  for (const int count : {-1, meshprobe::kMaxThreads + 1})
    EXPECT_THROW(meshprobe::setThreadCount(count), std::invalid_argument) << count;
}

TEST(ThreadCount, IsTheOneSetAndZeroMeansEveryCore) {
  {
    // The inner scope ends this guard before the next one starts, so each check sees just one
    // setting.
    const ThreadCount seven(7);
    EXPECT_EQ(meshprobe::threadCount(), 7);
  }
  const ThreadCount everyCore(0);
  EXPECT_EQ(meshprobe::threadCount(), tbb::info::default_concurrency());
}

// --- the loops ---

// Every count the loops are tried at: serial, the smallest parallel one, and one that is no
// divisor of the chunk counts below.
class AtThreadCount : public ::testing::TestWithParam<int> {};

// Chunk k must run from k * grain to (k + 1) * grain, cut at the item count. With 5 items and
// grain 4 that gives [0, 4) and [4, 5); with 1000 items and grain 7 the last of 143 chunks is
// [994, 1000). These bounds must be the same at each thread count.
TEST_P(AtThreadCount, ChunksCoverTheItemsOnceWithFixedBounds) {
  const ThreadCount threads(GetParam());
  for (const auto& [items, grain] : std::vector<std::tuple<std::size_t, std::size_t>>{
           {0, 4}, {1, 4}, {4, 4}, {5, 4}, {1000, 7}, {1000, 1}, {3, 0}}) {
    const std::size_t chunks = meshprobe::parallel::chunkCount(items, grain);
    // SIZE_MAX marks a chunk that never ran, since no expected bound comes near it.
    std::vector<std::size_t> begins(chunks, SIZE_MAX), ends(chunks, SIZE_MAX);
    // The loop body takes no lock: each chunk writes its own slots in begins and ends, and an item
    // belongs to one chunk only.
    std::vector<int> owner(items, 0);
    meshprobe::parallel::forEachChunk(items, grain,
                                      [&](std::size_t begin, std::size_t end, std::size_t chunk) {
                                        begins[chunk] = begin;
                                        ends[chunk] = end;
                                        for (std::size_t item = begin; item < end; ++item)
                                          ++owner[item];
                                      });
    // A grain of 0 counts as 1, so the case {3, 0} must give three chunks of one item.
    const std::size_t size = grain == 0 ? 1 : grain;
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
      EXPECT_EQ(begins[chunk], chunk * size) << items << '/' << grain;
      EXPECT_EQ(ends[chunk], std::min(items, (chunk + 1) * size)) << items << '/' << grain;
    }
    // An item that was skipped holds 0 and one visited twice holds 2, so either lowers this count.
    EXPECT_EQ(std::count(owner.begin(), owner.end(), 1), static_cast<long>(items));
  }
}

TEST_P(AtThreadCount, RunsInAnArenaOfTheCount) {
  const ThreadCount threads(GetParam());
  std::vector<int> concurrency(8);
  meshprobe::parallel::forEachChunk(8, 1, [&](std::size_t, std::size_t, std::size_t chunk) {
    // Asked inside the chunk, because the arena that matters is the one the loop body runs in, not
    // the one of the test's own thread.
    concurrency[chunk] = tbb::this_task_arena::max_concurrency();
  });
  if (GetParam() == 1) return;  // the caller's thread, in whatever arena it is
  for (const int seen : concurrency) EXPECT_EQ(seen, GetParam());
}

// A sum of terms of very different sizes, whose value depends on the order of its additions.
double orderedSum(int threads) {
  const ThreadCount count(threads);
  // 100000 items at grain 997 make 101 chunks, the last with 300 items. The chunk bounds fix how
  // the terms are grouped, so the sum can only change if the partial sums are folded in another
  // order.
  return meshprobe::parallel::reduceChunks(
      100000, 997, 0.0,
      [](std::size_t begin, std::size_t end, std::size_t) {
        // The terms alternate in sign and grow from 1 to about 4e13 in size, so rounding makes the
        // result sensitive to the order of additions.
        double sum = 0;
        for (std::size_t k = begin; k < end; ++k)
          sum += std::pow(-1.7, static_cast<double>(k % 60));
        return sum;
      },
      [](double sum, double chunk) { return sum + chunk; });
}

TEST_P(AtThreadCount, ReducesInChunkOrder) {
  // orderedSum sets its own thread count and restores the earlier one, so the two calls do not
  // affect each other.
  const double serial = orderedSum(1);
  const double here = orderedSum(GetParam());
  // Comparing the bytes demands identical bits, where a tolerance would hide a changed order of
  // additions.
  EXPECT_EQ(std::memcmp(&serial, &here, sizeof serial), 0) << serial << " vs " << here;
  // Folding in chunk order: the chunk indices arrive sorted.
  const ThreadCount threads(GetParam());
  // Each chunk yields its own index and the fold appends it. 50 items at grain 3 make 17 chunks,
  // so the list must read 0 to 16.
  const std::vector<std::size_t> order = meshprobe::parallel::reduceChunks(
      50, 3, std::vector<std::size_t>{},
      [](std::size_t, std::size_t, std::size_t chunk) { return chunk; },
      [](std::vector<std::size_t> seen, std::size_t chunk) {
        seen.push_back(chunk);
        return seen;
      });
  ASSERT_EQ(order.size(), meshprobe::parallel::chunkCount(50, 3));
  for (std::size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k], k);
}

// Chunks 9, 23 and 40 all throw, and with several threads any of them may fail first in time. The
// caller must still see the failure of the lowest chunk, as a serial loop would give it.
TEST_P(AtThreadCount, RethrowsTheFirstFailureInChunkOrder) {
  const ThreadCount threads(GetParam());
  try {
    meshprobe::parallel::forEachChunk(64, 1, [](std::size_t, std::size_t, std::size_t chunk) {
      if (chunk == 9 || chunk == 23 || chunk == 40) throw std::runtime_error(std::to_string(chunk));
    });
    FAIL() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "9");
  }
}

// A table grown with its pages prepared first keeps its values and gets zeros, whether the room
// was reserved before or not, and however its start lies against the pages.
TEST_P(AtThreadCount, GrowsATableWithPreparedRoomAsResizeDoes) {
  const ThreadCount threads(GetParam());
  // With nothing reserved in advance the growth has to move the table. Room for 9437184 entries
  // holds the final 8400953 without a move.
  for (const std::size_t reserved : {std::size_t{0}, std::size_t{9} << 20}) {
    std::vector<std::int32_t> table;
    table.reserve(reserved);
    // No value k * 7 - 3 is zero, so an old entry that was wiped cannot pass for a kept one.
    for (std::int32_t k = 0; k < 12345; ++k) table.push_back(k * 7 - 3);
    meshprobe::parallel::growWithPreparedRoom(table, std::size_t{8} << 20);
    ASSERT_EQ(table.size(), 12345 + (std::size_t{8} << 20));
    for (std::int32_t k = 0; k < 12345; ++k)
      ASSERT_EQ(table[static_cast<std::size_t>(k)], k * 7 - 3);
    // Everything after the old entries must be zero, as resize would leave it, even if preparing
    // the pages wrote to them.
    EXPECT_EQ(std::count(table.begin() + 12345, table.end(), 0),
              static_cast<std::ptrdiff_t>(table.size() - 12345));
  }
}

// A signal for the process goes to a thread of the program, never to a worker of the library:
// a program's handler may rely on what its own thread holds off.
TEST_P(AtThreadCount, LeavesSignalsToTheProgramsThreads) {
  const ThreadCount threads(GetParam());
  const std::thread::id caller = std::this_thread::get_id();
  // Ints and not bools, because vector<bool> packs its entries into shared words, which threads
  // must not write at the same time.
  std::vector<int> open(64, 0);
  meshprobe::parallel::forEachChunk(64, 1, [&](std::size_t, std::size_t, std::size_t chunk) {
    // With a null new set, pthread_sigmask changes nothing and only reports the calling thread's
    // mask.
    sigset_t blocked;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    // Records 1 for a chunk that ran on another thread than the caller's while SIGTERM was not
    // blocked there. The caller's own mask is its own affair and does not count.
    open[chunk] = std::this_thread::get_id() != caller && !::sigismember(&blocked, SIGTERM);
    // The pause gives the workers time to take chunks. Without it the caller might finish all 64
    // alone, and no worker's mask would be looked at.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  });
  EXPECT_EQ(std::count(open.begin(), open.end(), 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, AtThreadCount, ::testing::Values(1, 2, 7),
                         [](const auto& info) { return std::to_string(info.param) + "Threads"; });

// --- meshtool ---

struct MeshtoolThreads {
  const char* name;
  // A row gives the whole assignment, so "MESHPROBE_THREADS=" sets the variable to an empty value,
  // which is a different case from leaving it unset.
  const char* environment;  // "": MESHPROBE_THREADS unset
  // The word "MESH" stands for the path of the mesh file, which the test fills in at run time.
  std::vector<std::string> options;
  std::string error;  // "": the run succeeds and prints as with one thread
};

class MeshtoolThreadCount : public ::testing::TestWithParam<MeshtoolThreads> {};

// Runs meshtool through env, which first removes a MESHPROBE_THREADS inherited from the test run,
// so that the caller's shell cannot change a result. An assignment, if given, is then put in place
// for the child alone.
ProgramRun meshtoolWith(const std::string& environment, std::vector<std::string> options) {
  std::vector<std::string> args{"-u", "MESHPROBE_THREADS"};
  if (!environment.empty()) args.push_back(environment);
  args.push_back(MESHTOOL_BINARY);
  args.insert(args.end(), options.begin(), options.end());
  return runProgram("/usr/bin/env", args);
}

TEST_P(MeshtoolThreadCount, IsChosenOrRefused) {
  const MeshtoolThreads& row = GetParam();
  const std::string mesh = testsupport::sourceDir() + "/meshes/box-2x2x2.aneu";
  std::vector<std::string> options = row.options;
  for (std::string& option : options)
    if (option == "MESH") option = mesh;
  const ProgramRun run = meshtoolWith(row.environment, options);
  if (!row.error.empty()) {
    EXPECT_EQ(run.status, 2);
    // Only the first line is compared in full, its line end included; the usage text that follows
    // is just looked for.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "meshtool: " + row.error + '\n');
    EXPECT_NE(run.err.find("\nusage: meshtool "), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    return;
  }
  // The reference is a run with one thread. Since the output must match it to the byte, a report
  // that depended on the thread count would fail here.
  const ProgramRun serial = meshtoolWith("", {"check", mesh, "--json", "--threads", "1"});
  ASSERT_EQ(serial.status, 0) << serial.err;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, serial.out);
}

// The cases place the option before and after the subcommand. A valid option wins over an
// environment value that would be refused alone, and each error names the source the bad count
// came from.
const MeshtoolThreads kMeshtoolThreads[] = {
    {"BeforeTheSubcommand", "", {"--threads", "7", "check", "MESH", "--json"}, ""},
    {"AfterTheSubcommand", "", {"check", "MESH", "--json", "--threads", "2"}, ""},
    {"FromTheEnvironment", "MESHPROBE_THREADS=3", {"check", "MESH", "--json"}, ""},
    {"OptionBeforeABadEnvironment",
     "MESHPROBE_THREADS=abc",
     {"check", "MESH", "--json", "--threads", "2"},
     ""},
    {"Zero",
     "",
     {"info", "MESH", "--threads", "0"},
     "--threads: expected a thread count from 1 to 1024, found \"0\""},
    {"Word",
     "",
     {"refine", "MESH", "-o", "-", "--threads", "many"},
     "--threads: expected a thread count from 1 to 1024, found \"many\""},
    {"Negative",
     "",
     {"query", "MESH", "material", "1", "--threads=-1"},
     "--threads: expected a thread count from 1 to 1024, found \"-1\""},
    {"EnvironmentWord",
     "MESHPROBE_THREADS=abc",
     {"info", "MESH"},
     "MESHPROBE_THREADS: expected a thread count from 1 to 1024, found \"abc\""},
    {"EnvironmentEmpty",
     "MESHPROBE_THREADS=",
     {"convert", "MESH", "-o", "-"},
     "MESHPROBE_THREADS: expected a thread count from 1 to 1024, found \"\""},
    {"EnvironmentBlank",
     "MESHPROBE_THREADS=4 ",
     {"check", "MESH"},
     "MESHPROBE_THREADS: expected a thread count from 1 to 1024, found \"4 \""},
};

INSTANTIATE_TEST_SUITE_P(Runs, MeshtoolThreadCount, ::testing::ValuesIn(kMeshtoolThreads),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
