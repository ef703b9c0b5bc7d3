#pragma once

#include "formats/TextSections.h"

// ANEU: three sections, each opened by a header of two ints, the record count and the number of
// values per record; read once for the store and the compact mesh (see TextSections.h).
namespace aneu {

// The header's second value is told like the others, but a node record always holds three
// coordinates, so it has no effect on the records.
template <typename Sink>
void readNodeSection(MeshTokenizer& in, Sink& sink) {
  const int count = in.readInt({"node count"});
  sink.headerWidth(in.readInt({"node header value"}));
  readNodeRecords(in, sink, count);
}

// A negative count is refused only once the whole header is read, where the table would be
// reserved: the width is told by then.
template <typename TableSink, typename Sink>
void readRecordSection(MeshTokenizer& in, Sink& sink, TableSink& table, const char* countName,
                       const char* widthName, const RecordKind& kind) {
  const int count = in.readInt({countName});
  const std::size_t countOffset = in.lastTokenOffset();
  const int width = in.readInt({widthName});
  sink.headerWidth(width);
  requireNonNegativeCount(in, countName, count, countOffset);
  readTaggedRecords(in, table, count, width, kind);
}

template <typename Sink>
void readSections(MeshTokenizer& in, Sink& sink) {
  readNodeSection(in, sink);
  readRecordSection(in, sink, sink.elements(), "element count", "nodes per element",
                    kElementRecords);
  readRecordSection(in, sink, sink.boundary(), "boundary count", "nodes per boundary element",
                    kBoundaryRecords);
}

}  // namespace aneu
