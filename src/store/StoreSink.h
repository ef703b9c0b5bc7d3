#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "formats/TextSections.h"
#include "meshprobe/Structures.h"

// The store's sink of the text grammars (TextSections.h): every record is made as the store
// keeps it, with a vector of its own, in its place in a table made as long as the file can fill;
// after a failure the table keeps the records before the failing one. dim takes each header's
// width as it is read.
class StoreSink {
 public:
  StoreSink(std::vector<Node>& nodes, std::vector<FiniteElement>& elements,
            std::vector<BoundaryFiniteElement>& boundary, int& dim)
      : nodes_(nodes), elements_(elements), boundary_(boundary), dim_(dim) {}

  void headerWidth(int width) { dim_ = width; }

  void reserveNodes(const MeshTokenizer& in, long long count) {
    // Room for the placeholder too: without it the last node would reallocate the whole table
    // to twice its size.
    const std::size_t fit = in.recordsThatFit(count, 3);
    placeholder_ = nodes_.size();
    nodes_.reserve(placeholder_ + 1 + fit);
    nodes_.resize(placeholder_ + 1 + fit);
  }
  void node(long long id, double x, double y, double z) {
    Node& node = nodes_[placeholder_ + static_cast<std::size_t>(id)];
    node.id = static_cast<int>(id);
    node.x = x;
    node.y = y;
    node.z = z;
  }
  void keepNodes(long long read) {
    nodes_.resize(placeholder_ + 1 + static_cast<std::size_t>(read));
  }
  void endNodes() {}

  // One table's records: FiniteElement or BoundaryFiniteElement, with its tag and id fields.
  template <typename Record, int Record::*Tag, int Record::*Id>
  class Table {
   public:
    explicit Table(std::vector<Record>& records) : records_(records) {}

    void reserve(const MeshTokenizer& in, long long count, long long width) {
      width_ = width;
      first_ = records_.size();
      const std::size_t fit = in.recordsThatFit(count, 1 + std::max(0LL, width));
      records_.reserve(first_ + fit);
      records_.resize(first_ + fit);
    }
    void begin(const MeshTokenizer& in, long long k, int tag) {
      Record& record = at(k);
      record.*Tag = tag;
      record.nodes_id.reserve(in.recordsThatFit(width_, 1));
    }
    void id(long long k, long long, int id) { at(k).nodes_id.push_back(id); }
    void end(long long k) { at(k).*Id = static_cast<int>(k); }
    void keep(long long read) { records_.resize(first_ + static_cast<std::size_t>(read)); }
    void finish(long long) {}

   private:
    Record& at(long long k) { return records_[first_ + static_cast<std::size_t>(k)]; }

    std::vector<Record>& records_;
    std::size_t first_ = 0;
    long long width_ = 0;
  };

  auto& elements() { return elements_; }
  auto& boundary() { return boundary_; }

 private:
  using ElementTable = Table<FiniteElement, &FiniteElement::mat_id, &FiniteElement::fe_id>;
  using BoundaryTable = Table<BoundaryFiniteElement, &BoundaryFiniteElement::border_id,
                              &BoundaryFiniteElement::bfe_id>;

  std::vector<Node>& nodes_;
  std::size_t placeholder_ = 0;
  ElementTable elements_;
  BoundaryTable boundary_;
  int& dim_;
};
