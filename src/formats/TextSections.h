#pragma once

#include "input/Tokenizer.h"

// The section bodies that the text formats share (ANEU, NEU), read once for every sink: the
// store's (store/StoreSink.h), which allocates each record as the store keeps it, and the compact
// mesh's (MeshSink.h), which fills flat tables reserved once. A format's grammar
// (formats/<format>/<Format>Grammar.h) reads its headers and calls these for the records.
//
// A sink has
//   headerWidth(width)              the width that a section header gives (the store's dim),
//                                   told before a negative count is refused
//   reserveNodes(in, count)         then node(id, x, y, z) per node, then endNodes()
//   elements(), boundary()          the sinks of the two record tables, each with
//     reserve(in, count, width)     before the first record; a negative width holds no ids
//     begin(in, k, tag)             the tag of record k, read; then id(id) per node id
//     end(k)                        the record is whole
//     finish(count)                 after the last record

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
  for (long long i = 1; i <= count; ++i) {
    const double x = in.readDouble({"x coordinate", -1, "node", i});
    const double y = in.readDouble({"y coordinate", -1, "node", i});
    const double z = in.readDouble({"z coordinate", -1, "node", i});
    sink.node(i, x, y, z);
  }
  sink.endNodes();
}

// `count` records (count >= 0) of a tag and `width` node ids each, numbered from 0.
template <typename TableSink>
void readTaggedRecords(MeshTokenizer& in, TableSink& sink, long long count, long long width,
                       const RecordKind& kind) {
  sink.reserve(in, count, width);
  for (long long k = 0; k < count; ++k) {
    sink.begin(in, k, in.readInt({kind.tagName, -1, kind.recordName, k}));
    for (long long i = 0; i < width; ++i)
      sink.id(in.readInt({"node id", i + 1, kind.recordName, k}));
    sink.end(k);
  }
  sink.finish(count);
}
