#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/Tokenizer.h"
#include "meshprobe/Threads.h"
#include "parallel/Parallel.h"

// Reads a section of `count` records of `width` tokens each, the tokens that follow the
// tokenizer's position, with readRecord(tokenizer, k) for every record k in order; then the
// tokenizer stands behind the last record. A large section of a run with more than one thread
// is read in parallel, a part of the records per chunk of the text (TextChunks): the records
// that begin in a chunk are read by one tokenizer that starts at the first of them. The parts
// depend on the text alone, and the first failure in file order is the one thrown, with the
// message, line and column of a serial read.
//
// readRecord(in, k) may be called from several threads at once, for different records.
// Before a failure is rethrown, kept(k) is told how many records came before the failing one.
template <typename ReadRecord, typename Kept>
void readRecordChunks(MeshTokenizer& in, long long count, long long width, ReadRecord&& readRecord,
                      Kept&& kept) {
  using Records = unsigned long long;
  const std::size_t left = in.text().size() - in.position();
  const bool parallel = count > 0 && width > 0 && left >= 2 * TextChunks::chunkBytes() &&
                        meshprobe::threadCount() > 1;
  meshprobe::parallel::ProgressReport* const report =
      in.report() != nullptr && in.report()->listened() ? in.report() : nullptr;
  if (!parallel) {
    long long k = 0;
    try {
      if (report == nullptr) {
        for (; k < count; ++k) readRecord(in, k);
        return;
      }
      // A report for every block of records, by the bytes the block took.
      constexpr long long kRecordsPerReport = 1 << 16;
      while (k < count) {
        const std::size_t start = in.position();
        for (const long long end = std::min(count, k + kRecordsPerReport); k < end; ++k)
          readRecord(in, k);
        report->add(in.position() - start);
      }
    } catch (...) {
      kept(k);
      throw;
    }
    return;
  }

  const TextChunks& chunks = in.chunks();
  const std::uint64_t first = chunks.tokensBefore(in.position());
  const auto records = static_cast<Records>(count);
  const auto perRecord = static_cast<Records>(width);
  const std::uint64_t last = first + records * perRecord;  // behind the section
  // Every chunk from the one with the first token to the one with the last token that the file
  // has reads the records that begin in it; the last of them also those the file lacks, to fail
  // where the serial read fails.
  std::vector<Records> starts;  // the first record of each part, then `records`
  for (std::uint64_t chunkStart = first; chunkStart < std::min(last, chunks.tokens());) {
    const Records record = (chunkStart - first + perRecord - 1) / perRecord;
    if (record >= records) break;
    if (starts.empty() || record > starts.back()) starts.push_back(record);
    chunkStart = chunks.nextChunkStart(chunkStart);
  }
  if (starts.empty()) starts.push_back(0);
  starts.push_back(records);

  const std::size_t parts = starts.size() - 1;
  std::vector<long long> failed(parts, -1);
  try {
    meshprobe::parallel::forEachChunk(parts, 1, [&](std::size_t, std::size_t, std::size_t part) {
      const std::size_t offset = chunks.offsetOfToken(first + starts[part] * perRecord);
      MeshTokenizer piece(in, offset, chunks.originBefore(offset));
      auto k = static_cast<long long>(starts[part]);
      try {
        for (const auto end = static_cast<long long>(starts[part + 1]); k < end; ++k)
          readRecord(piece, k);
        if (report != nullptr) report->add(piece.position() - offset);
      } catch (...) {
        failed[part] = k;
        throw;
      }
    });
  } catch (...) {
    for (const long long k : failed) {
      if (k < 0) continue;
      kept(k);
      break;
    }
    throw;
  }
  // The last token that the file has, if it lacked some the read failed.
  const std::size_t lastToken = chunks.offsetOfToken(last - 1);
  in.resumeAt(chunks.tokenEnd(lastToken), lastToken);
}
