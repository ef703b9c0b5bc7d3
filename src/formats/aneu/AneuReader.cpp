#include <algorithm>

#include "formats/FormatModules.h"
#include "reading/TableReading.h"

namespace meshprobe {
namespace {

// The header's second value has no effect: a node record always holds three coordinates.
void readNodeSection(MeshTokenizer& in, Mesh& mesh) {
  const int count = in.readInt({"node count"});
  in.readInt({"node header value"});
  readNodeRows(in, mesh, count);
}

// A negative count is refused only once the whole header is read, as by the store's reader.
void readRecordSection(MeshTokenizer& in, IdTable& table, std::vector<std::int32_t>& tags,
                       const char* countName, const char* widthName, const RecordKind& kind) {
  const int count = in.readInt({countName});
  const std::size_t countOffset = in.lastTokenOffset();
  const int width = in.readInt({widthName});
  requireNonNegativeCount(in, countName, count, countOffset);
  table = IdTable(std::max(0, width));
  readRecords(in, table, tags, count, kind);
}

}  // namespace

Mesh readAneu(const std::string& path) {
  return readMeshTables(path, [](MeshTokenizer& in, Mesh& mesh) {
    readNodeSection(in, mesh);
    readRecordSection(in, mesh.elements, mesh.materials, "element count", "nodes per element",
                      kElementRecords);
    readRecordSection(in, mesh.boundary, mesh.borders, "boundary count",
                      "nodes per boundary element", kBoundaryRecords);
  });
}

}  // namespace meshprobe
