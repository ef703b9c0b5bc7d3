#pragma once

#include <algorithm>

#include "input/RecordChunks.h"
#include "input/Tokenizer.h"

// The section bodies that the text formats share (ANEU, NEU), read once for every sink: the
// store's (store/StoreSink.h), which allocates each record as the store keeps it, and the compact
// mesh's (MeshSink.h), which fills flat tables reserved once. A format's grammar
// (formats/<format>/<Format>Grammar.h) reads its headers and calls these for the records.
//
// A sink has
//   headerWidth(width)              the width that a section header gives (the store's dim),
//                                   told before a negative count is refused
//   reserveNodes(in, count)         room for the nodes, then node(id, x, y, z) per node in
//                                   any order, then endNodes(); keepNodes(n) after a failure
//   elements(), boundary()          the sinks of the two record tables, each with
//     reserve(in, count, width)     room for the records; a negative width holds no ids
//     begin(in, k, tag)             the tag of record k, read; then id(k, i, id) per node id
//     end(k)                        record k is whole
//     finish(count)                 after the last record; keep(n) after a failure instead
// Records may be told in any order and from several threads at once (see RecordChunks.h),
// each record from one thread; keepNodes and keep are told how many records came before the
// one that failed, which are all that a failed load keeps.

// What a record's leading number is, and what the record is called in messages.
struct RecordKind {
  const char* tagName;
  const char* recordName;
};
inline constexpr RecordKind kElementRecords{"material id", "element"};
inline constexpr RecordKind kBoundaryRecords{"border id", "boundary element"};

// `count` node records (none for a count of 0 or less) of three coordinates, numbered from 1.
template <typename Sink>
void readNodeRecords(MeshTokenizer& in, Sink& sink, long long count) {
  sink.reserveNodes(in, count);
  readRecordChunks(
      in, std::max(0LL, count), 3,
      [&sink](MeshTokenizer& part, long long k) {
        const long long i = k + 1;
        const double x = part.readDouble({"x coordinate", -1, "node", i});
        const double y = part.readDouble({"y coordinate", -1, "node", i});
        const double z = part.readDouble({"z coordinate", -1, "node", i});
        sink.node(i, x, y, z);
      },
      [&sink](long long read) { sink.keepNodes(read); });
  sink.endNodes();
}

// `count` records (count >= 0) of a tag and `width` node ids each, numbered from 0.
template <typename TableSink>
void readTaggedRecords(MeshTokenizer& in, TableSink& sink, long long count, long long width,
                       const RecordKind& kind) {
  sink.reserve(in, count, width);
  const long long ids = std::max(0LL, width);
  readRecordChunks(
      in, count, 1 + ids,
      [&sink, &kind, ids](MeshTokenizer& part, long long k) {
        sink.begin(part, k, part.readInt({kind.tagName, -1, kind.recordName, k}));
        for (long long i = 0; i < ids; ++i)
          sink.id(k, i, part.readInt({"node id", i + 1, kind.recordName, k}));
        sink.end(k);
      },
      [&sink](long long read) { sink.keep(read); });
  sink.finish(count);
}
