#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "mesh/NodeBuckets.h"
#include "parallel/Parallel.h"
#include "parallel/ProgressReport.h"

// The edge table of Insertion and refine: every distinct edge of a mesh's records gets one
// midpoint id, numbered in the order in which one thread walking the records meets the edges
// first, and every edge entry of every record gets the id of its edge. It is built in parallel
// and gives the same ids for every thread count.
//
// The records come in runs (elements, then boundary elements, then lines), each a view with
// size(), edges(r) (how many edge entries record r has), forEachEdge(r, visit) (visit(a, b) for
// each, in order) and firstSlot(r). The entries' ids go to slots, one per entry: those of record
// r are firstSlot(r), firstSlot(r) + 1, ..., and slots grow with the records and the runs, so
// slot order is the order one thread meets the entries in, and the first meeting of an edge is
// the entry of its smallest slot. slotAt(s) is the std::int32_t that slot s holds.
//
// How: every entry goes to the bucket of its smaller node (counted, then placed, as check's face
// table does); within a bucket the entries of one edge are grouped, and the group's smallest slot
// is its first meeting. The first meetings are marked in their slots, counted chunk by chunk in
// record order and numbered from the counts; every other entry then takes its edge's id, and
// the midpoint nodes are made. Only the placing within a bucket depends on the threads, and
// neither the groups nor their smallest slots depend on it.
namespace meshprobe::midpoints {

namespace edgetable {

// The mark of a first meeting in its slot until it is numbered: ids are never negative.
constexpr std::int32_t kFirstMeeting = -1;
// Records per chunk and nodes per chunk: large enough to keep the scheduling cheap, small
// enough to share a mesh of 10^5 elements among many threads.
constexpr std::size_t kRecordGrain = 8192;
constexpr std::size_t kNodeGrain = 4096;
constexpr std::size_t kEntryGrain = 1 << 16;
// The passes that numberEdges tells a progress report of, each as much as the runs' records: the
// two of the buckets, the grouping, the counting, the numbering, the copying of ids and the
// making of midpoints.
constexpr std::uint64_t kProgressPasses = 7;

template <typename Slot>
struct Entry {
  // The larger end (the bucket is the smaller one's); once its bucket is grouped, the slot of
  // its edge's first meeting.
  Slot other;
  Slot slot;

  bool operator<(const Entry& entry) const {
    return other != entry.other ? other < entry.other : slot < entry.slot;
  }
};

// Calls f(entry, firstSlot) for every entry of one bucket, with the smallest slot of the entries
// of its edge. A bucket mostly holds a few dozen entries of a dozen edges, which a short list
// searched from the front groups faster than a sort; a bucket of more edges (a node that many
// edges leave, as the centre of a fan) is sorted, which puts each edge's entries side by side
// with the smallest slot in front.
template <typename Entry, typename F>
void forEachEntryWithFirst(Entry* first, Entry* last, F&& f) {
  using Slot = decltype(Entry::slot);
  constexpr int kListed = 48;
  Slot others[kListed];
  Slot firsts[kListed];
  int listed = 0;
  const auto find = [&](Slot other) {
    int i = 0;
    while (i < listed && others[i] != other) ++i;
    return i;
  };
  for (const Entry* entry = first; entry < last; ++entry) {
    const int i = find(entry->other);
    if (i < listed) {
      firsts[i] = std::min(firsts[i], entry->slot);
      continue;
    }
    if (listed == kListed) {
      std::sort(first, last);
      for (Entry* group = first; group < last;) {
        Entry* next = group + 1;
        while (next < last && next->other == group->other) ++next;
        const Slot firstSlot = group->slot;
        for (; group < next; ++group) f(*group, firstSlot);
      }
      return;
    }
    others[listed] = entry->other;
    firsts[listed++] = entry->slot;
  }
  for (Entry* entry = first; entry < last; ++entry) f(*entry, firsts[find(entry->other)]);
}

// Calls f(run, index) for every run in order.
template <typename Runs, typename F>
void forEachRun(const Runs& runs, F&& f) {
  std::apply(
      [&f](const auto&... run) {
        std::size_t index = 0;
        (f(run, index++), ...);
      },
      runs);
}

// Calls f(r) for every record of `run`, chunk by chunk in parallel; f(begin, end, chunk) form.
template <typename Run, typename F>
void forEachRecordChunk(const Run& run, F&& f) {
  parallel::forEachChunk(run.size(), kRecordGrain, f);
}

template <typename Slot, typename SlotAt, typename Runs, typename MakeRoom, typename MakeMidpoint>
std::size_t numberEdges(std::size_t nodeRows, const SlotAt& slotAt, const Runs& runs,
                        MakeRoom makeRoom, MakeMidpoint makeMidpoint,
                        parallel::ProgressReport* report) {
  using EdgeEntry = Entry<Slot>;
  // The runs' records as one sequence, for the buckets, which take them in chunks of any runs.
  std::size_t records = 0;
  forEachRun(runs, [&records](const auto& run, std::size_t) { records += run.size(); });
  const auto tell = [report](std::uint64_t amount) {
    if (report != nullptr) report->add(amount);
  };
  const auto visit = [&runs, &tell](std::size_t begin, std::size_t end, const auto& emit) {
    std::size_t runBegin = 0;
    forEachRun(runs, [&](const auto& run, std::size_t) {
      const std::size_t from = std::max(begin, runBegin);
      const std::size_t to = std::min(end, runBegin + run.size());
      for (std::size_t r = from - runBegin; r + runBegin < to; ++r) {
        auto slot = static_cast<Slot>(run.firstSlot(r));
        run.forEachEdge(r, [&](std::int32_t a, std::int32_t b) {
          const bool ordered = a < b;
          emit(static_cast<std::uint32_t>(ordered ? a : b),
               EdgeEntry{static_cast<Slot>(ordered ? b : a), slot++});
        });
      }
      runBegin += run.size();
    });
    tell(end - begin);
  };
  std::optional<NodeBuckets<EdgeEntry>> buckets;
  buckets.emplace(nodeRows, records, kRecordGrain, visit);
  EdgeEntry* const entries = buckets->begin(0);
  const std::size_t entryCount = buckets->size();

  // Calls f(entry, firstSlot) for every entry, bucket by bucket; f may change the entry.
  const auto forEachEntry = [&](auto f) {
    parallel::forEachChunk(nodeRows, kNodeGrain,
                           [&](std::size_t begin, std::size_t end, std::size_t) {
                             for (std::size_t node = begin; node < end; ++node) {
                               forEachEntryWithFirst(buckets->begin(node), buckets->end(node), f);
                             }
                             tell(parallel::ProgressReport::shareOf(begin, end, nodeRows, records));
                           });
  };
  forEachEntry([&](EdgeEntry& entry, Slot first) {
    if (entry.slot == first) slotAt(first) = kFirstMeeting;
    entry.other = first;
  });
  // The first meetings of each chunk of records, in record order: the first id of every chunk.
  std::vector<std::size_t> firstChunk;
  std::size_t chunks = 0;
  forEachRun(runs, [&](const auto& run, std::size_t) {
    firstChunk.push_back(chunks);
    chunks += parallel::chunkCount(run.size(), kRecordGrain);
  });
  std::vector<std::size_t> firstIds(chunks + 1, 0);
  forEachRun(runs, [&](const auto& run, std::size_t index) {
    forEachRecordChunk(run, [&](std::size_t begin, std::size_t end, std::size_t chunk) {
      std::size_t meetings = 0;
      for (std::size_t r = begin; r < end; ++r) {
        const std::size_t slot = run.firstSlot(r);
        for (std::size_t e = 0; e < run.edges(r); ++e)
          meetings += slotAt(static_cast<Slot>(slot + e)) == kFirstMeeting;
      }
      firstIds[firstChunk[index] + chunk + 1] = meetings;
      tell(end - begin);
    });
  });
  for (std::size_t chunk = 0; chunk < chunks; ++chunk) firstIds[chunk + 1] += firstIds[chunk];
  const std::size_t midpoints = firstIds.back();
  if (midpoints > 0 &&
      nodeRows + midpoints - 1 > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("midpoint ids would outgrow 32-bit node ids");
  // Calls f(run, begin, end, id) for every chunk of records, with the id of its first meeting.
  const auto forEachChunkFrom = [&](auto f) {
    forEachRun(runs, [&](const auto& run, std::size_t index) {
      forEachRecordChunk(run, [&](std::size_t begin, std::size_t end, std::size_t chunk) {
        f(run, begin, end,
          static_cast<std::int32_t>(nodeRows + firstIds[firstChunk[index] + chunk]));
        tell(end - begin);
      });
    });
  };
  forEachChunkFrom([&](const auto& run, std::size_t begin, std::size_t end, std::int32_t id) {
    for (std::size_t r = begin; r < end; ++r) {
      const std::size_t slot = run.firstSlot(r);
      for (std::size_t e = 0; e < run.edges(r); ++e) {
        std::int32_t& held = slotAt(static_cast<Slot>(slot + e));
        if (held == kFirstMeeting) held = id++;
      }
    }
  });
  parallel::forEachChunk(entryCount, kEntryGrain,
                         [&](std::size_t begin, std::size_t end, std::size_t) {
                           for (std::size_t k = begin; k < end; ++k) {
                             const EdgeEntry& entry = entries[k];
                             if (entry.slot != entry.other)
                               slotAt(entry.slot) = slotAt(entry.other);
                           }
                           tell(parallel::ProgressReport::shareOf(begin, end, entryCount, records));
                         });
  // The entries go before the node rows grow: they are the larger of the two.
  buckets.reset();

  // In slot order the first meetings hold one id after another, and every other entry an id
  // of an earlier one: an entry is the first meeting of its edge when it holds the next id.
  makeRoom(midpoints);
  forEachChunkFrom([&](const auto& run, std::size_t begin, std::size_t end, std::int32_t id) {
    for (std::size_t r = begin; r < end; ++r) {
      auto slot = static_cast<Slot>(run.firstSlot(r));
      run.forEachEdge(r, [&](std::int32_t a, std::int32_t b) {
        if (slotAt(slot++) == id) makeMidpoint(id++, a, b);
      });
    }
  });
  return midpoints;
}

}  // namespace edgetable

// Numbers the edges of `runs` (a std::tuple of record views, see above) and writes each entry's
// midpoint id to its slot; the slots hold `slots` entries in all. makeRoom(count) is called
// once, before any midpoint is made, with the number of distinct edges; then
// makeMidpoint(id, a, b) once for each, from several threads at once, with the ids nodeRows,
// nodeRows + 1, ... (the first end a, the second b, as the first meeting lists them). Returns the
// number of midpoints. std::length_error, before makeRoom, when the ids would not fit. `report`,
// if any, is told kProgressPasses times the runs' records, chunk by chunk.
template <typename SlotAt, typename Runs, typename MakeRoom, typename MakeMidpoint>
std::size_t numberEdges(std::size_t nodeRows, std::uint64_t slots, const SlotAt& slotAt,
                        const Runs& runs, MakeRoom makeRoom, MakeMidpoint makeMidpoint,
                        parallel::ProgressReport* report = nullptr) {
  // Entries of 8 bytes where the slots allow it: the entries are the table's largest part.
  if (slots <= std::numeric_limits<std::uint32_t>::max()) {
    return edgetable::numberEdges<std::uint32_t>(nodeRows, slotAt, runs, std::move(makeRoom),
                                                 std::move(makeMidpoint), report);
  }
  return edgetable::numberEdges<std::uint64_t>(nodeRows, slotAt, runs, std::move(makeRoom),
                                               std::move(makeMidpoint), report);
}

}  // namespace meshprobe::midpoints
