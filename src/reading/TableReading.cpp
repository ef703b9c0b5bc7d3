/*
 * Builds a compact mesh from a text: the caller's section reader drives the row and record readers
 * here, which append to the mesh's flat tables, and the summits are marked once it returns. Sizes
 * announced in the text pass through recordsThatFit before anything is reserved.
 */
#include "reading/TableReading.h"

#include <algorithm>

namespace {

// Reads the next int, taking the inline path for a plain decimal.
int readId(MeshTokenizer& in, const Expected& expected) {
  int value = 0;
  if (in.readPlainInt(value)) return value;
  return in.readInt(expected);
}

}  // namespace

meshprobe::Mesh readMeshTables(
    const std::string& fileName,
    const std::function<void(MeshTokenizer&, meshprobe::Mesh&)>& readSections) {
  MeshTokenizer tokenizer(fileName, MeshText::fromFile(fileName));
  meshprobe::Mesh mesh;
  mesh.kindRule = meshprobe::CellKindRule::StoreRecords;
  readSections(tokenizer, mesh);
  meshprobe::markSummits(mesh);
  return mesh;
}

void readNodeRows(MeshTokenizer& in, meshprobe::Mesh& mesh, long long count) {
  std::vector<double>& coordinates = mesh.coordinates;
  // Three numbers a row, so the reservation is three times the rows that can fit, on top of what
  // is already there.
  coordinates.reserve(coordinates.size() + 3 * in.recordsThatFit(count, 3));
  for (long long i = 1; i <= count; ++i) {
    const double x = in.readDouble({"x coordinate", -1, "node", i});
    const double y = in.readDouble({"y coordinate", -1, "node", i});
    const double z = in.readDouble({"z coordinate", -1, "node", i});
    coordinates.insert(coordinates.end(), {x, y, z});
  }
  // One flag per node: new nodes start at 0 and earlier flags stay.
  mesh.summits.resize(coordinates.size() / 3, 0);
}

void readRecords(MeshTokenizer& in, meshprobe::IdTable& table, std::vector<std::int32_t>& tags,
                 long long count, const RecordKind& kind) {
  const long long width = table.width();
  // A record takes 1 + width numbers, its tag and its ids: five for a width of 4.
  tags.reserve(in.recordsThatFit(count, 1 + width));
  std::vector<std::int32_t>& ids = table.mutableIds();
  ids.reserve(in.recordsThatFit(count * width, 1));
  for (long long k = 0; k < count; ++k) {
    tags.push_back(readId(in, {kind.tagName, -1, kind.recordName, k}));
    // Messages count node ids from 1 but records from 0.
    for (long long i = 0; i < width; ++i)
      ids.push_back(readId(in, {"node id", i + 1, kind.recordName, k}));
  }
  // The ids went straight into the table's vector, so the table is told its number of records
  // afterwards.
  table.setRecords(static_cast<std::size_t>(count));
}
