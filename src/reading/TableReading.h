#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "meshprobe/Mesh.h"
#include "reading/MeshReading.h"

// The compact mesh's side of the record readers that the text formats share: the same numbers in
// the same order, with the same errors, as the store's (MeshReading.h), filling flat tables in one
// pass. Every table is reserved once, for no more records than the rest of the text can hold,
// so that no record allocates and no announced count allocates more than the file could fill.

// Opens `fileName` (FileNotFoundException when it cannot be read), reads it with
// `readSections`, and marks the summits. Quiet: a compact load prints nothing.
meshprobe::Mesh readMeshTables(
    const std::string& fileName,
    const std::function<void(MeshTokenizer&, meshprobe::Mesh&)>& readSections);

// Appends `count` node rows (none for a count of 0 or less), numbered from 1 in messages.
void readNodeRows(MeshTokenizer& in, meshprobe::Mesh& mesh, long long count);

// What a record's leading number is, and what the record is called in messages.
struct RecordKind {
  const char* tagName;
  const char* recordName;
};
inline constexpr RecordKind kElementRecords{"material id", "element"};
inline constexpr RecordKind kBoundaryRecords{"border id", "boundary element"};

// Reads `count` records (count >= 0) of a tag and table.width() node ids each into `table`,
// which must be a new uniform table, and `tags`.
void readRecords(MeshTokenizer& in, meshprobe::IdTable& table, std::vector<std::int32_t>& tags,
                 long long count, const RecordKind& kind);
