#pragma once

#include <cstddef>
#include <vector>

#include "mesh/RecordViews.h"
#include "meshprobe/Structures.h"

// The store's tables as the algorithms of mesh/ see them, beside the compact mesh's views there.

namespace meshprobe::records {

inline int recordIdOf(const FiniteElement& record) {
  return record.fe_id;
}
inline int recordIdOf(const BoundaryFiniteElement& record) {
  return record.bfe_id;
}
inline int tagOf(const FiniteElement& record) {
  return record.mat_id;
}
inline int tagOf(const BoundaryFiniteElement& record) {
  return record.border_id;
}

// A table of the store: FiniteElement or BoundaryFiniteElement records.
template <typename Record>
class StoreRecords {
 public:
  explicit StoreRecords(const std::vector<Record>& table) : table_(table) {}

  std::size_t size() const { return table_.size(); }
  // The vector itself: its iterators are what the store's own loops ran over.
  const std::vector<int>& ids(std::size_t k) const { return table_[k].nodes_id; }
  int idOf(std::size_t k) const { return recordIdOf(table_[k]); }
  int tagOf(std::size_t k) const { return records::tagOf(table_[k]); }

 private:
  const std::vector<Record>& table_;
};

}  // namespace meshprobe::records
