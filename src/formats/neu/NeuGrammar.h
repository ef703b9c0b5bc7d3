#pragma once

#include "formats/TextSections.h"

// NEU: three sections, each opened by a header of one int, the record count; every element and
// boundary record holds four node ids. Read once for the store and the compact mesh (see
// TextSections.h).
namespace neu {

inline constexpr int kIdsPerRecord = 4;

// The count includes the placeholder node, so one node record fewer follows.
template <typename Sink>
void readNodeSection(MeshTokenizer& in, Sink& sink) {
  const int count = in.readInt({"node count"});
  readNodeRecords(in, sink, static_cast<long long>(count) - 1);
}

// Boundary records carry four node ids too, like element records.
template <typename TableSink, typename Sink>
void readRecordSection(MeshTokenizer& in, Sink& sink, TableSink& table, const char* countName,
                       const RecordKind& kind) {
  const int count = in.readInt({countName});
  sink.headerWidth(kIdsPerRecord);
  requireNonNegativeCount(in, countName, count, in.lastTokenOffset());
  readTaggedRecords(in, table, count, kIdsPerRecord, kind);
}

template <typename Sink>
void readSections(MeshTokenizer& in, Sink& sink) {
  readNodeSection(in, sink);
  readRecordSection(in, sink, sink.elements(), "element count", kElementRecords);
  readRecordSection(in, sink, sink.boundary(), "boundary count", kBoundaryRecords);
}

}  // namespace neu
