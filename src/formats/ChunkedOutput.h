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
// Only a window of chunks is held at a time, so that a file is never whole in memory. With one
// thread the section is formatted straight into `out`, as it always was.
template <typename Format>
void writeInChunks(OutputBuffer& out, std::size_t count, std::size_t grain, const Format& format) {
  const std::size_t chunks = parallel::chunkCount(count, grain);
  const int threads = threadCount();
  if (threads == 1 || chunks <= 1) return format(out, 0, count);
  // Enough chunks in flight that every thread stays busy while the slowest chunk finishes.
  constexpr std::size_t kChunksPerThread = 4;
  const std::size_t window = std::min(chunks, kChunksPerThread * static_cast<std::size_t>(threads));
  std::vector<OutputBuffer> buffers(window);
  for (std::size_t first = 0; first < chunks; first += window) {
    const std::size_t begin = first * grain;
    const std::size_t items = std::min(count, (first + window) * grain) - begin;
    parallel::forEachChunk(items, grain, [&](std::size_t from, std::size_t to, std::size_t chunk) {
      OutputBuffer& buffer = buffers[chunk];
      buffer.clear();
      format(buffer, begin + from, begin + to);
    });
    const std::size_t written = parallel::chunkCount(items, grain);
    for (std::size_t chunk = 0; chunk < written; ++chunk) out.append(buffers[chunk]);
  }
}

}  // namespace meshprobe
