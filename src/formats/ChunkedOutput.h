#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/OutputBuffer.h"
#include "meshprobe/Threads.h"
#include "parallel/Parallel.h"

namespace meshprobe {

// Writes items [0, count) of a section (nodes, records, the bytes of an array) through
// `format(OutputBuffer& out, begin, end)`, which must write exactly what a loop over the items
// would, whatever range it is given. With several threads the items are cut into chunks of
// `grain` (bounds that depend on the data alone), each chunk is formatted into a buffer of its
// own in parallel, and the buffers go to `out` in chunk order: the bytes are those of one thread.
// Only two windows of chunks are held at a time, so that a file is never whole in memory: while
// one window is formatted, the one before is written, by a task of the same parallel loop. With
// one thread the section is formatted straight into `out`, as it always was.
//
// The progress report of `out`, if it has one, is told of each chunk once it is written, as its
// share of `amount` (the section's items, unless the caller counts them otherwise): one thread
// then formats the section chunk by chunk too.
template <typename Format>
void writeInChunks(OutputBuffer& out, std::size_t count, std::size_t grain, const Format& format,
                   std::uint64_t amount) {
  parallel::ProgressReport* const report = out.report();
  const auto written = [&](std::size_t begin, std::size_t end) {
    if (report != nullptr)
      report->add(parallel::ProgressReport::shareOf(begin, end, count, amount));
  };
  const std::size_t chunks = parallel::chunkCount(count, grain);
  const int threads = threadCount();
  if (threads == 1 || chunks <= 1) {
    if (report == nullptr) return format(out, 0, count);
    const std::size_t size = std::max<std::size_t>(grain, 1);
    for (std::size_t begin = 0; begin < count; begin += size) {
      const std::size_t end = std::min(count, begin + size);
      format(out, begin, end);
      written(begin, end);
    }
    return;
  }
  // Enough chunks in flight that every thread stays busy while the slowest chunk finishes.
  constexpr std::size_t kChunksPerThread = 2;
  const std::size_t window = std::min(chunks, kChunksPerThread * static_cast<std::size_t>(threads));
  std::vector<OutputBuffer> windows[2];
  windows[0].resize(window);
  windows[1].resize(window);
  std::size_t held = 0;       // chunks formatted in the window before, not yet written
  std::size_t heldBegin = 0;  // the first item of those
  for (std::size_t first = 0, side = 0;; first += window, side = 1 - side) {
    const std::size_t begin = std::min(count, first * grain);
    const std::size_t items = std::min(count, (first + window) * grain) - begin;
    const std::size_t formatting = parallel::chunkCount(items, grain);
    std::vector<OutputBuffer>& formatted = windows[side];
    const std::vector<OutputBuffer>& before = windows[1 - side];
    // Task 0 writes the window before; task k formats chunk k - 1 of this one.
    parallel::forEachChunk(formatting + 1, 1, [&](std::size_t task, std::size_t, std::size_t) {
      if (task == 0) {
        for (std::size_t chunk = 0; chunk < held; ++chunk) {
          out.append(before[chunk]);
          const std::size_t from = heldBegin + chunk * grain;
          written(from, std::min(count, from + grain));
        }
        return;
      }
      OutputBuffer& buffer = formatted[task - 1];
      buffer.clear();
      const std::size_t from = begin + (task - 1) * grain;
      format(buffer, from, std::min(count, from + grain));
    });
    held = formatting;
    heldBegin = begin;
    if (formatting == 0) return;
  }
}

// A section whose items are what its progress counts.
template <typename Format>
void writeInChunks(OutputBuffer& out, std::size_t count, std::size_t grain, const Format& format) {
  writeInChunks(out, count, grain, format, count);
}

}  // namespace meshprobe
