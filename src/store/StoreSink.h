#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "meshprobe/Structures.h"
#include "formats/TextSections.h"

// The store's sink of the text grammars (TextSections.h): every record is made as the store
// keeps it, with a vector of its own, and appended once it is whole, so that a load that fails
// keeps the records read before the error; dim takes each header's width as it is read.
class StoreSink {
 public:
  StoreSink(std::vector<Node>& nodes, std::vector<FiniteElement>& elements,
            std::vector<BoundaryFiniteElement>& boundary, int& dim)
      : nodes_(nodes), elements_(elements), boundary_(boundary), dim_(dim) {}

  void headerWidth(int width) { dim_ = width; }

  void reserveNodes(const MeshTokenizer& in, long long count) {
    // Room for the placeholder too: without it the last node would reallocate the whole table
    // to twice its size.
    nodes_.reserve(nodes_.size() + 1 + in.recordsThatFit(count, 3));
    nodes_.push_back(Node{});
  }
  void node(long long id, double x, double y, double z) {
    Node node{};
    node.id = static_cast<int>(id);
    node.x = x;
    node.y = y;
    node.z = z;
    nodes_.push_back(node);
  }
  void endNodes() {}

  // One table's records: FiniteElement or BoundaryFiniteElement, with its tag and id fields.
  template <typename Record, int Record::*Tag, int Record::*Id>
  class Table {
   public:
    explicit Table(std::vector<Record>& records) : records_(records) {}

    void reserve(const MeshTokenizer& in, long long count, long long width) {
      width_ = width;
      records_.reserve(records_.size() + in.recordsThatFit(count, 1 + std::max(0LL, width)));
    }
    void begin(const MeshTokenizer& in, long long, int tag) {
      record_ = Record{};
      record_.*Tag = tag;
      record_.nodes_id.reserve(in.recordsThatFit(width_, 1));
    }
    void id(int id) { record_.nodes_id.push_back(id); }
    void end(long long k) {
      record_.*Id = static_cast<int>(k);
      records_.push_back(std::move(record_));
    }
    void finish(long long) {}

   private:
    std::vector<Record>& records_;
    Record record_{};
    long long width_ = 0;
  };

  auto& elements() { return elements_; }
  auto& boundary() { return boundary_; }

 private:
  using ElementTable = Table<FiniteElement, &FiniteElement::mat_id, &FiniteElement::fe_id>;
  using BoundaryTable = Table<BoundaryFiniteElement, &BoundaryFiniteElement::border_id,
                              &BoundaryFiniteElement::bfe_id>;

  std::vector<Node>& nodes_;
  ElementTable elements_;
  BoundaryTable boundary_;
  int& dim_;
};
