#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "meshprobe/Mesh.h"
#include "formats/TextSections.h"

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

  // The placeholder row is the Mesh's own.
  void reserveNodes(const MeshTokenizer& in, long long count) {
    mesh_.coordinates.reserve(mesh_.coordinates.size() + 3 * in.recordsThatFit(count, 3));
  }
  void node(long long, double x, double y, double z) {
    mesh_.coordinates.insert(mesh_.coordinates.end(), {x, y, z});
  }
  void endNodes() { mesh_.summits.resize(mesh_.coordinates.size() / 3, 0); }

  // A table of one width, and its tags.
  class Table {
   public:
    Table(meshprobe::IdTable& table, std::vector<std::int32_t>& tags)
        : table_(table), tags_(tags) {}

    void reserve(const MeshTokenizer& in, long long count, long long width) {
      table_ = meshprobe::IdTable(static_cast<std::int32_t>(std::max(0LL, width)));
      const long long kept = table_.width();
      tags_.reserve(in.recordsThatFit(count, 1 + kept));
      table_.mutableIds().reserve(in.recordsThatFit(count * kept, 1));
    }
    void begin(const MeshTokenizer&, long long, int tag) { tags_.push_back(tag); }
    void id(int id) { table_.mutableIds().push_back(id); }
    void end(long long) {}
    void finish(long long count) { table_.setRecords(static_cast<std::size_t>(count)); }

   private:
    meshprobe::IdTable& table_;
    std::vector<std::int32_t>& tags_;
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
template <typename ReadSections>
meshprobe::Mesh readMeshTables(const std::string& fileName, ReadSections readSections) {
  MeshTokenizer tokenizer(fileName, MeshText::fromFile(fileName));
  meshprobe::Mesh mesh;
  mesh.kindRule = meshprobe::CellKindRule::StoreRecords;
  MeshSink sink(mesh);
  readSections(tokenizer, sink);
  meshprobe::markSummits(mesh);
  return mesh;
}
