#pragma once

#include <algorithm>
#include <cstddef>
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
template <typename Format>
void writeInChunks(OutputBuffer& out, std::size_t count, std::size_t grain, const Format& format) {
  const std::size_t chunks = parallel::chunkCount(count, grain);
  const int threads = threadCount();
  if (threads == 1 || chunks <= 1) return format(out, 0, count);
  // Enough chunks in flight that every thread stays busy while the slowest chunk finishes.
  constexpr std::size_t kChunksPerThread = 2;
  const std::size_t window = std::min(chunks, kChunksPerThread * static_cast<std::size_t>(threads));
  std::vector<OutputBuffer> windows[2];
  windows[0].resize(window);
  windows[1].resize(window);
  std::size_t held = 0;  // chunks formatted in the window before, not yet written
  for (std::size_t first = 0, side = 0;; first += window, side = 1 - side) {
    const std::size_t begin = std::min(count, first * grain);
    const std::size_t items = std::min(count, (first + window) * grain) - begin;
    const std::size_t formatting = parallel::chunkCount(items, grain);
    std::vector<OutputBuffer>& formatted = windows[side];
    const std::vector<OutputBuffer>& written = windows[1 - side];
    // Task 0 writes the window before; task k formats chunk k - 1 of this one.
    parallel::forEachChunk(formatting + 1, 1, [&](std::size_t task, std::size_t, std::size_t) {
      if (task == 0) {
        for (std::size_t chunk = 0; chunk < held; ++chunk) out.append(written[chunk]);
        return;
      }
      OutputBuffer& buffer = formatted[task - 1];
      buffer.clear();
      const std::size_t from = begin + (task - 1) * grain;
      format(buffer, from, std::min(count, from + grain));
    });
    held = formatting;
    if (formatting == 0) return;
  }
}

}  // namespace meshprobe
