#include "formats/FormatModules.h"
#include "reading/TableReading.h"

namespace meshprobe {
namespace {

constexpr int kIdsPerRecord = 4;

// The count includes the placeholder node, so one node record fewer follows.
void readNodeSection(MeshTokenizer& in, Mesh& mesh) {
  const int count = in.readInt({"node count"});
  readNodeRows(in, mesh, static_cast<long long>(count) - 1);
}

// Boundary records carry four node ids too, like element records.
void readRecordSection(MeshTokenizer& in, IdTable& table, std::vector<std::int32_t>& tags,
                       const char* countName, const RecordKind& kind) {
  const int count = in.readInt({countName});
  requireNonNegativeCount(in, countName, count, in.lastTokenOffset());
  table = IdTable(kIdsPerRecord);
  readRecords(in, table, tags, count, kind);
}

}  // namespace

Mesh readNeu(const std::string& path) {
  return readMeshTables(path, [](MeshTokenizer& in, Mesh& mesh) {
    readNodeSection(in, mesh);
    readRecordSection(in, mesh.elements, mesh.materials, "element count", kElementRecords);
    readRecordSection(in, mesh.boundary, mesh.borders, "boundary count", kBoundaryRecords);
  });
}

}  // namespace meshprobe
