#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/TextSections.h"
#include "meshprobe/Mesh.h"

// The compact mesh's sink of the text grammars (TextSections.h): the same numbers in the same
// order, with the same errors, as the store's sink, filling flat tables in one pass. Every table
// is reserved once, for no more records than the rest of the text can hold, so that no record
// allocates and no announced count allocates more than the file could fill.
class MeshSink {
 public:
  explicit MeshSink(meshprobe::Mesh& mesh)
      : mesh_(mesh),
        elements_(mesh.elements, mesh.materials),
        boundary_(mesh.boundary, mesh.borders) {}

  void headerWidth(int) {}

  // The placeholder row is the Mesh's own: node id i has the row i.
  void reserveNodes(const MeshTokenizer& in, long long count) {
    mesh_.coordinates.resize(3 * (1 + in.recordsThatFit(count, 3)));
  }
  void node(long long id, double x, double y, double z) {
    double* const row = mesh_.coordinates.data() + 3 * id;
    row[0] = x;
    row[1] = y;
    row[2] = z;
  }
  void keepNodes(long long read) {
    mesh_.coordinates.resize(3 * static_cast<std::size_t>(1 + read));
  }
  void endNodes() { mesh_.summits.resize(mesh_.coordinates.size() / 3, 0); }

  // A table of one width, and its tags. The ids reserved are no more than the rest of the text
  // can hold, whatever width a header gives: every id that is read has a token of its own.
  class Table {
   public:
    Table(meshprobe::IdTable& table, std::vector<std::int32_t>& tags)
        : table_(table), tags_(tags) {}

    void reserve(const MeshTokenizer& in, long long count, long long width) {
      table_ = meshprobe::IdTable(static_cast<std::int32_t>(std::max(0LL, width)));
      width_ = static_cast<std::size_t>(table_.width());
      tags_.resize(in.recordsThatFit(count, 1 + static_cast<long long>(width_)));
      table_.mutableIds().resize(std::min(
          tags_.size() * width_, in.recordsThatFit(count * static_cast<long long>(width_), 1)));
    }
    void begin(const MeshTokenizer&, long long k, int tag) {
      tags_[static_cast<std::size_t>(k)] = tag;
    }
    void id(long long k, long long i, int id) {
      table_.mutableIds()[static_cast<std::size_t>(k) * width_ + static_cast<std::size_t>(i)] = id;
    }
    void end(long long) {}
    void keep(long long read) {
      tags_.resize(static_cast<std::size_t>(read));
      table_.mutableIds().resize(static_cast<std::size_t>(read) * width_);
      table_.setRecords(static_cast<std::size_t>(read));
    }
    void finish(long long count) { table_.setRecords(static_cast<std::size_t>(count)); }

   private:
    meshprobe::IdTable& table_;
    std::vector<std::int32_t>& tags_;
    std::size_t width_ = 0;
  };

  Table& elements() { return elements_; }
  Table& boundary() { return boundary_; }

 private:
  meshprobe::Mesh& mesh_;
  Table elements_;
  Table boundary_;
};

// Opens `fileName` (FileNotFoundException when it cannot be read), reads it with
// `readSections`, and marks the summits. Quiet: a compact load prints nothing.
// `progress` is told the bytes read.
template <typename ReadSections>
meshprobe::Mesh readMeshTables(const std::string& fileName, const meshprobe::ProgressHook& progress,
                               ReadSections readSections) {
  MeshTokenizer tokenizer(fileName, MeshText::fromFile(fileName));
  meshprobe::parallel::ProgressReport report(progress, tokenizer.text().size());
  tokenizer.reportTo(&report);
  meshprobe::Mesh mesh;
  mesh.kindRule = meshprobe::CellKindRule::StoreRecords;
  MeshSink sink(mesh);
  readSections(tokenizer, sink);
  meshprobe::markSummits(mesh);
  report.finish();
  return mesh;
}
