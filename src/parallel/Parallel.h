#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// The library's parallel loops, on oneTBB. Work is cut into chunks whose bounds depend only on
// the data (the item count and the grain, or record boundaries that the caller found), never on
// the thread count; whatever is combined across chunks (sums, minima with ties, the first error,
// numbering) is combined in chunk order. So every result is the same for every thread count, and
// one thread runs the chunks in order on the caller's thread, as a serial loop would.
namespace meshprobe::parallel {

// The arena that parallel work runs in, for the thread count in force (see meshprobe/Threads.h);
// none when that count is 1. Throws what threadCount throws.
std::shared_ptr<tbb::task_arena> workArena();

// The size of chunk that a test sets for the text readers (TextChunks), so that their parallel
// paths run on small files, whose results must not change with it; 0, the default, leaves the
// readers' own size.
std::size_t textChunkBytesSet();
void setTextChunkBytes(std::size_t bytes);

// How many chunks of `grain` items (the last one shorter) `items` items make. A grain of 0 is
// taken as 1.
constexpr std::size_t chunkCount(std::size_t items, std::size_t grain) {
  const std::size_t size = std::max<std::size_t>(grain, 1);
  return items / size + (items % size != 0 ? 1 : 0);
}

// Calls f(begin, end, chunk) for every chunk [chunk * grain, min(items, (chunk + 1) * grain)).
// When calls throw, the exception of the first chunk that threw, in chunk order, is rethrown
// after the others ended, as the serial loop would have thrown it; chunks after a failed one may
// not run.
template <typename F>
void forEachChunk(std::size_t items, std::size_t grain, F&& f) {
  const std::size_t size = std::max<std::size_t>(grain, 1);
  const std::size_t chunks = chunkCount(items, size);
  const auto runChunk = [&](std::size_t chunk) {
    const std::size_t begin = chunk * size;
    f(begin, std::min(items, begin + size), chunk);
  };
  const std::shared_ptr<tbb::task_arena> arena = chunks > 1 ? workArena() : nullptr;
  if (!arena) {
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) runChunk(chunk);
    return;
  }
  std::vector<std::exception_ptr> failures(chunks);
  std::atomic<std::size_t> firstFailure{chunks};
  arena->execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, chunks, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
          for (std::size_t chunk = range.begin(); chunk != range.end(); ++chunk) {
            if (chunk > firstFailure.load(std::memory_order_relaxed)) return;
            try {
              runChunk(chunk);
            } catch (...) {
              failures[chunk] = std::current_exception();
              std::size_t seen = firstFailure.load();
              while (chunk < seen && !firstFailure.compare_exchange_weak(seen, chunk)) {
              }
            }
          }
        });
  });
  const std::size_t failed = firstFailure.load();
  if (failed < chunks) std::rethrow_exception(failures[failed]);
}

// Computes chunkValue(begin, end, chunk) for every chunk of forEachChunk, in parallel, and folds
// the values into `init` with combine(accumulated, value) in chunk order, on the caller's thread.
template <typename T, typename F, typename C>
T reduceChunks(std::size_t items, std::size_t grain, T init, F&& chunkValue, C&& combine) {
  using Value = std::invoke_result_t<F&, std::size_t, std::size_t, std::size_t>;
  std::vector<std::optional<Value>> values(chunkCount(items, grain));
  forEachChunk(items, grain, [&](std::size_t begin, std::size_t end, std::size_t chunk) {
    values[chunk].emplace(chunkValue(begin, end, chunk));
  });
  for (std::optional<Value>& value : values) init = combine(std::move(init), std::move(*value));
  return init;
}

// Runs `background` on the work arena while the caller runs `foreground` (a write that one thread
// must make, say, while the next block is filled), and returns once both have ended. A failure
// of `foreground` is the one thrown when both fail, as it comes first when one thread runs them,
// in that order.
template <typename Background, typename Foreground>
void runBeside(Background&& background, Foreground&& foreground) {
  const std::shared_ptr<tbb::task_arena> arena = workArena();
  if (!arena) {
    foreground();
    background();
    return;
  }
  tbb::task_group group;
  arena->execute([&] { group.run([&] { background(); }); });
  std::exception_ptr failure;
  try {
    foreground();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    arena->execute([&] { group.wait(); });
  } catch (...) {
    if (!failure) throw;
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace meshprobe::parallel
