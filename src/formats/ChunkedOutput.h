#pragma once

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "formats/OutputBuffer.h"
#include "parallel/Parallel.h"

namespace meshprobe {

// Writes items [0, count) of a section (nodes, records, the bytes of an array) through
// `format(OutputBuffer& out, begin, end)`, which must write exactly what a loop over the items
// would, whatever range it is given. With several threads the items are cut into chunks of
// `grain` (bounds that depend on the data alone), each chunk is formatted into a buffer of its
// own in parallel, and the buffers go to `out` in chunk order: the bytes are those of one thread.
// The chunks flow through a pipeline of a few buffers for every thread, so that a file is never
// whole in memory: as soon as the next chunk in order is formatted it is written, while the
// threads go on formatting those after it, and no thread waits for a whole window of chunks. A
// chunk whose formatting failed fails the section when its turn to be written comes, so that the
// error is that of the first failed chunk in order. With one thread the section is formatted
// straight into `out`, as it always was.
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
  const std::size_t size = std::max<std::size_t>(grain, 1);
  const std::size_t chunks = parallel::chunkCount(count, size);
  const std::shared_ptr<tbb::task_arena> arena = chunks > 1 ? parallel::workArena() : nullptr;
  if (!arena) {
    if (report == nullptr) return format(out, 0, count);
    for (std::size_t begin = 0; begin < count; begin += size) {
      const std::size_t end = std::min(count, begin + size);
      format(out, begin, end);
      written(begin, end);
    }
    return;
  }
  // Enough chunks in flight that every thread stays busy while the one to be written next is
  // slow, and few enough that what is held stays some megabytes.
  constexpr std::size_t kChunksPerThread = 4;
  struct Piece {
    OutputBuffer buffer;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::exception_ptr failure;
  };
  const std::size_t inFlight =
      std::min(chunks, kChunksPerThread * static_cast<std::size_t>(arena->max_concurrency()));
  // A piece is taken again only once its chunk is written: at most inFlight chunks are under
  // way, and they are written in order.
  std::vector<Piece> pieces(inFlight);
  std::size_t next = 0;
  arena->execute([&] {
    tbb::parallel_pipeline(
        inFlight,
        tbb::make_filter<void, Piece*>(tbb::filter_mode::serial_in_order,
                                       [&](tbb::flow_control& control) -> Piece* {
                                         if (next == chunks) {
                                           control.stop();
                                           return nullptr;
                                         }
                                         Piece& piece = pieces[next % inFlight];
                                         piece.begin = next * size;
                                         piece.end = std::min(count, piece.begin + size);
                                         ++next;
                                         return &piece;
                                       }) &
            tbb::make_filter<Piece*, Piece*>(tbb::filter_mode::parallel,
                                             [&](Piece* piece) {
                                               piece->buffer.clear();
                                               try {
                                                 format(piece->buffer, piece->begin, piece->end);
                                               } catch (...) {
                                                 piece->failure = std::current_exception();
                                               }
                                               return piece;
                                             }) &
            tbb::make_filter<Piece*, void>(tbb::filter_mode::serial_in_order, [&](Piece* piece) {
              if (piece->failure) std::rethrow_exception(piece->failure);
              out.append(piece->buffer);
              written(piece->begin, piece->end);
            }));
  });
}

// A section whose items are what its progress counts.
template <typename Format>
void writeInChunks(OutputBuffer& out, std::size_t count, std::size_t grain, const Format& format) {
  writeInChunks(out, count, grain, format, count);
}

}  // namespace meshprobe
