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

// The edge table of Insertion and refine: every distinct edge of a mesh's records gets one
// midpoint id, numbered in the order in which one thread walking the records meets the edges
// first, and every edge entry of every record gets the id of its edge. It is built in parallel
// and gives the same ids for every thread count.
//
// The records come in runs (elements, then boundary elements, then lines), each a view with
// size(), newNodes(r) (how many new nodes record r has: for Insertion, one per edge entry),
// forEachEdge(r, visit) (visit(a, b) for each edge, in order) and firstSlot(r). The new nodes'
// ids go to slots, one per new node: those of record r are firstSlot(r), firstSlot(r) + 1, ...,
// its edges' first, and slots grow with the records and the runs, so slot order is the order one
// thread meets the entries in, and the first meeting of an edge is the entry of its smallest
// slot. slotAt(s) is the std::int32_t that slot s holds. Refine of cells with quadrangular faces
// and bodies numbers their centres in the same slots, behind the edges (see CellRefine.cpp).
//
// How: every entry goes to the bucket of its smaller node (counted, then placed, as check's face
// table does); within a bucket the entries of one edge are grouped, and the group's smallest slot
// is its first meeting. The first meetings are marked in their slots, counted chunk by chunk in
// record order and numbered from the counts; every other entry then takes its edge's id, and
// the midpoint nodes are made. Only the placing within a bucket depends on the threads, and
// neither the groups nor their smallest slots depend on it.
namespace meshprobe::midpoints {

// One coordinate of a midpoint.
inline double middle(double a, double b) {
  return (a + b) / 2;
}

namespace edgetable {

// The mark of a first meeting in its slot until it is numbered: ids are never negative.
constexpr std::int32_t kFirstMeeting = -1;
// Records per chunk and nodes per chunk: large enough to keep the scheduling cheap, small
// enough to share a mesh of 10^5 elements among many threads.
constexpr std::size_t kRecordGrain = 8192;
constexpr std::size_t kNodeGrain = 4096;
constexpr std::size_t kEntryGrain = 1 << 16;

template <typename Slot>
struct Entry {
  // The larger end (the bucket is the smaller one's); once its bucket is grouped, the slot of
  // its edge's first meeting.
  Slot other;
  Slot slot;

  bool operator<(const Entry& entry) const {
    return other != entry.other ? other < entry.other : slot < entry.slot;
  }
  const Slot& key() const { return other; }
  void keepFirst(Slot first) { other = first; }
  Slot first() const { return other; }
};

// Calls f(entry, firstSlot) for every entry of one bucket, with the smallest slot of the entries
// of its key (an edge, a face). A bucket mostly holds a few dozen entries of a dozen keys, which
// a short list searched from the front groups faster than a sort; a bucket of more keys (a node
// that many edges leave, as the centre of a fan) is sorted, which puts each key's entries side
// by side with the smallest slot in front.
template <typename Entry, typename F>
void forEachEntryWithFirst(Entry* first, Entry* last, F&& f) {
  using Slot = decltype(Entry::slot);
  using Key = std::decay_t<decltype(first->key())>;
  constexpr int kListed = 48;
  Key keys[kListed];
  Slot firsts[kListed];
  int listed = 0;
  const auto find = [&](const Key& key) {
    int i = 0;
    while (i < listed && !(keys[i] == key)) ++i;
    return i;
  };
  for (const Entry* entry = first; entry < last; ++entry) {
    const int i = find(entry->key());
    if (i < listed) {
      firsts[i] = std::min(firsts[i], entry->slot);
      continue;
    }
    if (listed == kListed) {
      std::sort(first, last);
      for (Entry* group = first; group < last;) {
        Entry* next = group + 1;
        while (next < last && next->key() == group->key()) ++next;
        const Slot firstSlot = group->slot;
        for (; group < next; ++group) f(*group, firstSlot);
      }
      return;
    }
    keys[listed] = entry->key();
    firsts[listed++] = entry->slot;
  }
  for (Entry* entry = first; entry < last; ++entry) f(*entry, firsts[find(entry->key())]);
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

// The entries of the runs' records in the buckets of their smallest nodes, grouped by key:
// emitEntries(run, r, emit) calls emit(node, entry) for each entry of record r. The first
// meeting of every key is marked in its slot, and every entry keeps the slot of its key's.
template <typename KeyEntry, typename SlotAt, typename Runs, typename EmitEntries>
NodeBuckets<KeyEntry> groupedEntries(std::size_t nodeRows, const SlotAt& slotAt, const Runs& runs,
                                     const EmitEntries& emitEntries) {
  using Slot = decltype(KeyEntry::slot);
  // The runs' records as one sequence, for the buckets, which take them in chunks of any runs.
  std::size_t records = 0;
  forEachRun(runs, [&records](const auto& run, std::size_t) { records += run.size(); });
  const auto visit = [&runs, &emitEntries](std::size_t begin, std::size_t end, const auto& emit) {
    std::size_t runBegin = 0;
    forEachRun(runs, [&](const auto& run, std::size_t) {
      const std::size_t from = std::max(begin, runBegin);
      const std::size_t to = std::min(end, runBegin + run.size());
      for (std::size_t r = from - runBegin; r + runBegin < to; ++r) emitEntries(run, r, emit);
      runBegin += run.size();
    });
  };
  NodeBuckets<KeyEntry> buckets(nodeRows, records, kRecordGrain, visit);
  parallel::forEachChunk(nodeRows, kNodeGrain,
                         [&](std::size_t begin, std::size_t end, std::size_t) {
                           for (std::size_t node = begin; node < end; ++node) {
                             forEachEntryWithFirst(buckets.begin(node), buckets.end(node),
                                                   [&](KeyEntry& entry, Slot first) {
                                                     if (entry.slot == first)
                                                       slotAt(first) = kFirstMeeting;
                                                     entry.keepFirst(first);
                                                   });
                           }
                         });
  return buckets;
}

// The edge entries of the runs' records, grouped (see groupedEntries).
template <typename Slot, typename SlotAt, typename Runs>
NodeBuckets<Entry<Slot>> groupedEdges(std::size_t nodeRows, const SlotAt& slotAt,
                                      const Runs& runs) {
  return groupedEntries<Entry<Slot>>(
      nodeRows, slotAt, runs, [](const auto& run, std::size_t r, const auto& emit) {
        auto slot = static_cast<Slot>(run.firstSlot(r));
        run.forEachEdge(r, [&](std::int32_t a, std::int32_t b) {
          const bool ordered = a < b;
          emit(static_cast<std::uint32_t>(ordered ? a : b),
               Entry<Slot>{static_cast<Slot>(ordered ? b : a), slot++});
        });
      });
}

// Every entry that is not its key's first meeting takes the id of the first meeting's slot.
template <typename KeyEntry, typename SlotAt>
void takeFirstIds(NodeBuckets<KeyEntry>& buckets, const SlotAt& slotAt) {
  const KeyEntry* const entries = buckets.begin(0);
  parallel::forEachChunk(buckets.size(), kEntryGrain,
                         [&](std::size_t begin, std::size_t end, std::size_t) {
                           for (std::size_t k = begin; k < end; ++k) {
                             const KeyEntry& entry = entries[k];
                             if (entry.slot != entry.first())
                               slotAt(entry.slot) = slotAt(entry.first());
                           }
                         });
}

// The new nodes' ids, from nodeRows on, given to the slots marked as first meetings in slot
// order: the first meetings of each chunk of records are counted in record order, and each
// chunk numbers its own from the counts.
class FirstMeetings {
 public:
  template <typename SlotAt, typename Runs>
  FirstMeetings(std::size_t nodeRows, const SlotAt& slotAt, const Runs& runs)
      : nodeRows_(nodeRows) {
    std::size_t chunks = 0;
    forEachRun(runs, [&](const auto& run, std::size_t) {
      firstChunk_.push_back(chunks);
      chunks += parallel::chunkCount(run.size(), kRecordGrain);
    });
    firstIds_.assign(chunks + 1, 0);
    forEachRun(runs, [&](const auto& run, std::size_t index) {
      forEachRecordChunk(run, [&](std::size_t begin, std::size_t end, std::size_t chunk) {
        std::size_t meetings = 0;
        for (std::size_t r = begin; r < end; ++r) {
          const std::uint64_t slot = run.firstSlot(r);
          for (std::size_t e = 0; e < run.newNodes(r); ++e)
            meetings += slotAt(slot + e) == kFirstMeeting;
        }
        firstIds_[firstChunk_[index] + chunk + 1] = meetings;
      });
    });
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) firstIds_[chunk + 1] += firstIds_[chunk];
    if (count() > 0 &&
        nodeRows + count() - 1 > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      throw std::length_error("midpoint ids would outgrow 32-bit node ids");
    forEachChunkFrom(runs,
                     [&](const auto& run, std::size_t begin, std::size_t end, std::int32_t id) {
                       for (std::size_t r = begin; r < end; ++r) {
                         const std::uint64_t slot = run.firstSlot(r);
                         for (std::size_t e = 0; e < run.newNodes(r); ++e) {
                           std::int32_t& held = slotAt(slot + e);
                           if (held == kFirstMeeting) held = id++;
                         }
                       }
                     });
  }

  // How many new nodes there are.
  std::size_t count() const { return firstIds_.back(); }

  // Calls f(run, begin, end, id) for every chunk of records, in parallel, with the id of its
  // first new node. In slot order the first meetings hold one id after another, and every other
  // slot an id of an earlier one: a slot is a first meeting when it holds the next id.
  template <typename Runs, typename F>
  void forEachChunkFrom(const Runs& runs, F&& f) const {
    forEachRun(runs, [&](const auto& run, std::size_t index) {
      forEachRecordChunk(run, [&](std::size_t begin, std::size_t end, std::size_t chunk) {
        f(run, begin, end,
          static_cast<std::int32_t>(nodeRows_ + firstIds_[firstChunk_[index] + chunk]));
      });
    });
  }

 private:
  std::size_t nodeRows_;
  std::vector<std::size_t> firstChunk_;  // the first chunk of each run
  std::vector<std::size_t> firstIds_;    // the first meetings before each chunk
};

template <typename Slot, typename SlotAt, typename Runs, typename MakeRoom, typename MakeMidpoint>
std::size_t numberEdges(std::size_t nodeRows, const SlotAt& slotAt, const Runs& runs,
                        MakeRoom makeRoom, MakeMidpoint makeMidpoint) {
  std::optional<NodeBuckets<Entry<Slot>>> buckets(groupedEdges<Slot>(nodeRows, slotAt, runs));
  const FirstMeetings meetings(nodeRows, slotAt, runs);
  takeFirstIds(*buckets, slotAt);
  // The entries go before the node rows grow: they are the larger of the two.
  buckets.reset();

  makeRoom(meetings.count());
  meetings.forEachChunkFrom(
      runs, [&](const auto& run, std::size_t begin, std::size_t end, std::int32_t id) {
        for (std::size_t r = begin; r < end; ++r) {
          auto slot = static_cast<Slot>(run.firstSlot(r));
          run.forEachEdge(r, [&](std::int32_t a, std::int32_t b) {
            if (slotAt(slot++) == id) makeMidpoint(id++, a, b);
          });
        }
      });
  return meetings.count();
}

}  // namespace edgetable

// Numbers the edges of `runs` (a std::tuple of record views, see above) and writes each entry's
// midpoint id to its slot; the slots hold `slots` entries in all. makeRoom(count) is called
// once, before any midpoint is made, with the number of distinct edges; then
// makeMidpoint(id, a, b) once for each, from several threads at once, with the ids nodeRows,
// nodeRows + 1, ... (the first end a, the second b, as the first meeting lists them). Returns the
// number of midpoints. std::length_error, before makeRoom, when the ids would not fit.
template <typename SlotAt, typename Runs, typename MakeRoom, typename MakeMidpoint>
std::size_t numberEdges(std::size_t nodeRows, std::uint64_t slots, const SlotAt& slotAt,
                        const Runs& runs, MakeRoom makeRoom, MakeMidpoint makeMidpoint) {
  // Entries of 8 bytes where the slots allow it: the entries are the table's largest part.
  if (slots <= std::numeric_limits<std::uint32_t>::max()) {
    return edgetable::numberEdges<std::uint32_t>(nodeRows, slotAt, runs, std::move(makeRoom),
                                                 std::move(makeMidpoint));
  }
  return edgetable::numberEdges<std::uint64_t>(nodeRows, slotAt, runs, std::move(makeRoom),
                                               std::move(makeMidpoint));
}

}  // namespace meshprobe::midpoints
