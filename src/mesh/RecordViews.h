#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "meshprobe/Mesh.h"
#include "parallel/Parallel.h"

// The element records of either store, seen the same way, so that every algorithm over records
// is written once (the store's view is in store/StoreAdapters.h): a view has size(), ids(k) (the
// node ids of record k, contiguous), idOf(k) (the id that a query reports for it) and tagOf(k) (its
// material or border id).
namespace meshprobe::records {

// A table of the compact mesh with its tags; a record's id is its position.
class TableRecords {
 public:
  TableRecords(const IdTable& table, const std::vector<std::int32_t>& tags, const char* tagName)
      : table_(table), tags_(tags) {
    if (tags.size() != table.size()) {
      throw std::invalid_argument(std::string("the mesh has ") + std::to_string(table.size()) +
                                  " records but " + std::to_string(tags.size()) + " " + tagName);
    }
  }

  std::size_t size() const { return table_.size(); }
  Span<std::int32_t> ids(std::size_t k) const { return table_[k]; }
  int idOf(std::size_t k) const { return static_cast<int>(k); }
  int tagOf(std::size_t k) const { return tags_[k]; }

 private:
  const IdTable& table_;
  const std::vector<std::int32_t>& tags_;
};

// A mesh's tables, after checking that they agree in size: three coordinates for each node row,
// one tag for each record. std::invalid_argument for a mesh whose tables disagree.
std::size_t checkedNodeRows(const Mesh& mesh);
inline TableRecords checkedElements(const Mesh& mesh) {
  return {mesh.elements, mesh.materials, "material ids"};
}
inline TableRecords checkedBoundary(const Mesh& mesh) {
  return {mesh.boundary, mesh.borders, "border ids"};
}

// The records of a table without tags, for algorithms that read node ids only.
class TableIds {
 public:
  explicit TableIds(const IdTable& table) : table_(table) {}
  std::size_t size() const { return table_.size(); }
  Span<std::int32_t> ids(std::size_t k) const { return table_[k]; }

 private:
  const IdTable& table_;
};

// The table of ids gathered record by record: ragged at `offsets` (from 0 to the number of ids)
// when the records differ in length, otherwise `records` records of `width` ids each.
IdTable gatheredTable(std::vector<std::int32_t> ids, std::vector<std::int64_t> offsets, bool ragged,
                      std::int32_t width, std::size_t records);

// The node ids of the store's records as one table, uniform when all have one length;
// `emptyWidth` is the width of a table without records.
template <typename Record>
IdTable idTableOf(const std::vector<Record>& records, std::int32_t emptyWidth) {
  if (records.empty()) return IdTable(emptyWidth);
  std::size_t total = 0;
  bool uniform = true;
  for (const Record& record : records) {
    total += record.nodes_id.size();
    uniform = uniform && record.nodes_id.size() == records.front().nodes_id.size();
  }
  std::vector<std::int32_t> ids;
  ids.reserve(total);
  std::vector<std::int64_t> offsets;
  if (!uniform) offsets.reserve(records.size() + 1);
  offsets.push_back(0);
  for (const Record& record : records) {
    ids.insert(ids.end(), record.nodes_id.begin(), record.nodes_id.end());
    if (!uniform) offsets.push_back(static_cast<std::int64_t>(ids.size()));
  }
  return gatheredTable(std::move(ids), std::move(offsets), !uniform,
                       static_cast<std::int32_t>(records.front().nodes_id.size()), records.size());
}

// The message of a record at `position` of `tableName` that names `id`, outside 0..last, and
// the std::out_of_range that carries it.
std::string recordIdOutOfRange(const char* operation, const char* tableName, std::size_t position,
                               long long id, long long last);
[[noreturn]] void failNodeIdOutOfRange(const char* operation, const char* tableName,
                                       std::size_t position, long long id, long long last);

// Throws std::out_of_range for the first node id of `records` outside [0, last], so that no
// operation uses an id that names no node as an index. `moreIds(position, check)` calls check(id)
// for the further ids that the operation will look up for the record at `position`, in the
// same pass, from several threads at once.
template <typename Records, typename MoreIds>
void requireNodeIdsWithin(const Records& records, const char* tableName, long long last,
                          const char* operation, MoreIds moreIds) {
  // One unsigned comparison per id: a negative id becomes larger than any last index.
  const auto limit = static_cast<unsigned long long>(last);
  // In chunks on all threads; the first chunk that fails, in table order, reports, so the error
  // names the first bad id as one pass would.
  constexpr std::size_t kRecordGrain = 1 << 14;
  parallel::forEachChunk(
      records.size(), kRecordGrain, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t position = begin; position < end; ++position) {
          const auto check = [&](int id) {
            if (last < 0 || static_cast<unsigned long long>(static_cast<long long>(id)) > limit)
              failNodeIdOutOfRange(operation, tableName, position, id, last);
          };
          for (const int id : records.ids(position)) check(id);
          moreIds(position, check);
        }
      });
}

template <typename Records>
void requireNodeIdsWithin(const Records& records, const char* tableName, long long last,
                          const char* operation) {
  requireNodeIdsWithin(records, tableName, last, operation, [](std::size_t, const auto&) {});
}

}  // namespace meshprobe::records
