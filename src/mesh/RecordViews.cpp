/*
 * Backs the record views with the size check on a mesh's node rows, the error that the templated
 * id scan throws, and the last step of turning ids gathered record by record into a table.
 */
#include "mesh/RecordViews.h"

namespace meshprobe::records {

std::size_t checkedNodeRows(const Mesh& mesh) {
  // A mesh without nodes passes, as 0 equals 3 * 0; 4 rows need 12 coordinates.
  if (mesh.coordinates.size() != 3 * mesh.summits.size()) {
    throw std::invalid_argument("the mesh has " + std::to_string(mesh.summits.size()) +
                                " node rows but " + std::to_string(mesh.coordinates.size()) +
                                " coordinates");
  }
  return mesh.summits.size();
}

std::string recordIdOutOfRange(const char* operation, const char* tableName, std::size_t position,
                               long long id, long long last) {
  return std::string(operation) + ": the element at position " + std::to_string(position) +
         " of the " + tableName + " names node id " + std::to_string(id) + ", outside 0.." +
         std::to_string(last);
}

void failNodeIdOutOfRange(const char* operation, const char* tableName, std::size_t position,
                          long long id, long long last) {
  throw std::out_of_range(recordIdOutOfRange(operation, tableName, position, id, last));
}

IdTable gatheredTable(std::vector<std::int32_t> ids, std::vector<std::int64_t> offsets, bool ragged,
                      std::int32_t width, std::size_t records) {
  // Records of 3 and 4 ids come with offsets 0, 3, 7; for uniform ones idTableOf passes a lone 0,
  // which goes unused.
  if (ragged) {
    IdTable table;
    table.assignRagged(std::move(offsets), std::move(ids));
    return table;
  }
  IdTable table(width);
  table.mutableIds() = std::move(ids);
  // The count can't be derived from the ids when width is 0, as such records add none.
  table.setRecords(records);
  return table;
}

}  // namespace meshprobe::records
