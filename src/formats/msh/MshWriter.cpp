// The compact mesh as gmsh MSH 4.1 or 2.2, ASCII or binary, cells of every kind. Every material
// is a volume entity, every border a surface entity, every group of lines a curve and every
// group of vertices a point entity, each with the physical group of the same tag, so that gmsh
// shows the regions by their ids; id 0 is entity 0 with no physical group, as gmsh writes cells
// of no group, and reads back as 0. Node k gets the tag k; the element at position p the tag p + 1,
// the boundary element at position q the tag E + q + 1, then the lines and the vertices, so that
// a reader that orders the records by tag gets every table back in its order, although MSH
// groups them by entity.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/ChunkedOutput.h"
#include "formats/FormatModules.h"
#include "formats/OutputBuffer.h"
#include "formats/TextOutput.h"
#include "formats/WritableLayout.h"
#include "meshprobe/CellKinds.h"

namespace meshprobe {
namespace {

// The records of one table grouped by id (material, border, group), ids ascending, and within a
// group by kind, so that 4.1 writes a block per entity and kind.
struct Group {
  std::int32_t id;
  std::vector<std::size_t> records;
  std::array<double, 6> box;    // min x, y, z, max x, y, z of the group's nodes
  std::vector<CellKind> kinds;  // the kinds that the group's records have, in table order
};

// MSH's physical tags are positive, and gmsh reads a negative one as the positive group that
// holds the entity reversed (t14's -80): a negative id has no place. 0 has one: the cells
// without a physical group, in entity 0, which gmsh reads so and our reader gives back as 0.
void requireNoNegative(const std::vector<std::int32_t>& ids, const char* id, const char* record) {
  for (std::size_t r = 0; r < ids.size(); ++r) {
    if (ids[r] < 0)
      throw std::invalid_argument("cannot write MSH: " + std::string(id) + " " +
                                  std::to_string(ids[r]) + " of " + record + " " +
                                  std::to_string(r) +
                                  ", and MSH's physical tags are positive (a negative one names "
                                  "its positive group, reversed; 0 is written as no group)");
  }
}

// One table of cells (one dimension) as MSH holds it.
class CellTable {
 public:
  CellTable(const Mesh& mesh, int dimension, long long firstTag)
      : mesh_(mesh),
        dimension_(dimension),
        firstTag_(firstTag),
        kinds_(recordKinds(mesh, dimension)) {
    groupRecords();
  }

  int dimension() const { return dimension_; }
  std::size_t size() const { return kinds_.size(); }
  long long tagOf(std::size_t record) const { return firstTag_ + static_cast<long long>(record); }
  std::int32_t groupOf(std::size_t record) const { return mesh_.tags(dimension_)[record]; }
  CellKind kindOf(std::size_t record) const { return kinds_[record]; }
  const std::vector<Group>& groups() const { return groups_; }

  // The record's node ids in gmsh's order; NEU's padded triangles lose their fourth id.
  int fileIds(std::size_t record, std::int32_t* ids) const {
    toGmshOrder(kinds_[record], mesh_.cells(dimension_)[record].data(), ids);
    return cellKind(kinds_[record]).nodes;
  }

 private:
  void groupRecords() {
    const std::vector<std::int32_t>& ids = mesh_.tags(dimension_);
    const std::vector<std::int32_t> distinct = distinctIds(ids);
    groups_.reserve(distinct.size());
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (const std::int32_t id : distinct)
      groups_.push_back({id, {}, {kInf, kInf, kInf, -kInf, -kInf, -kInf}, {}});
    const IdTable& table = mesh_.cells(dimension_);
    Group* group = nullptr;
    for (std::size_t r = 0; r < ids.size(); ++r) {
      // Records of one group mostly follow each other.
      if (group == nullptr || group->id != ids[r])
        group = &*std::lower_bound(groups_.begin(), groups_.end(), ids[r],
                                   [](const Group& g, std::int32_t id) { return g.id < id; });
      group->records.push_back(r);
      if (std::find(group->kinds.begin(), group->kinds.end(), kinds_[r]) == group->kinds.end())
        group->kinds.push_back(kinds_[r]);
      const Span<std::int32_t> nodes = table[r];
      for (int k = 0; k < cellKind(kinds_[r]).nodes; ++k) {
        const double* const point = mesh_.point(static_cast<std::size_t>(nodes[k]));
        for (int axis = 0; axis < 3; ++axis) {
          group->box[axis] = std::min(group->box[axis], point[axis]);
          group->box[3 + axis] = std::max(group->box[3 + axis], point[axis]);
        }
      }
    }
  }

  // The ids, ascending, each once. A mesh has few groups, in runs: they are gathered as they
  // come, and only a table of many is sorted whole.
  static std::vector<std::int32_t> distinctIds(const std::vector<std::int32_t>& ids) {
    constexpr std::size_t kFewGroups = 1024;
    std::vector<std::int32_t> distinct;
    for (std::size_t r = 0; r < ids.size() && distinct.size() <= kFewGroups; ++r) {
      if (r > 0 && ids[r] == ids[r - 1]) continue;
      const auto at = std::lower_bound(distinct.begin(), distinct.end(), ids[r]);
      if (at == distinct.end() || *at != ids[r]) distinct.insert(at, ids[r]);
    }
    if (distinct.size() <= kFewGroups) return distinct;
    distinct = ids;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    return distinct;
  }

  const Mesh& mesh_;
  int dimension_;
  long long firstTag_;
  std::vector<CellKind> kinds_;
  std::vector<Group> groups_;
};

// How MSH spells its numbers: as text, each followed by a blank or a line end, or as the bytes
// of a binary file (the unsigned numbers of 4.1 as size_t, ints, doubles). The writer is made for
// one of the two, chosen once per file.
struct TextNumbers {
  static constexpr bool kBinary = false;
  static void size(OutputBuffer& out, long long value, char after) {
    out.integer(value).character(after);
  }
  static void integer(OutputBuffer& out, long long value, char after) {
    out.integer(value).character(after);
  }
  static void real(OutputBuffer& out, double value, char after) {
    out.real(value).character(after);
  }
  // An entry of a post-processing view: a tag and its value.
  static void entry(OutputBuffer& out, long long tag, std::int64_t value) {
    out.integer(tag).character(' ').integer(static_cast<long long>(value)).character('\n');
  }
};

struct BinaryNumbers {
  static constexpr bool kBinary = true;
  static void size(OutputBuffer& out, long long value, char) {
    out.raw<std::uint64_t>(static_cast<std::uint64_t>(value));
  }
  static void integer(OutputBuffer& out, long long value, char) {
    out.raw<std::int32_t>(static_cast<std::int32_t>(value));
  }
  static void real(OutputBuffer& out, double value, char) { out.raw<double>(value); }
  static void entry(OutputBuffer& out, long long tag, std::int64_t value) {
    out.raw<std::int32_t>(static_cast<std::int32_t>(tag));
    out.raw<double>(static_cast<double>(value));
  }
};

template <typename Numbers>
class MshWriter {
 public:
  MshWriter(const Mesh& mesh, std::ostream& out, const WriteOptions& options)
      : mesh_(mesh), out_(out), options_(options), v41_(options.mshVersion == "4.1") {
    // Tags in the order of the tables, elements first, so that the reader gets every table
    // back in its order.
    long long firstTag = 1;
    for (int dimension = 3; dimension >= 0; --dimension) {
      tables_[dimension] = std::make_unique<CellTable>(mesh, dimension, firstTag);
      firstTag += static_cast<long long>(tables_[dimension]->size());
    }
    total_ = firstTag - 1;
  }

  void write() {
    parallel::ProgressReport report(options_.progress, sectionItems());
    out_.reportTo(&report);
    writeMeshFormat();
    writePhysicalNames();
    if (v41_) {
      writeEntities();
      writeNodes41();
      writeElements41();
    } else {
      writeNodes22();
      writeElements22();
    }
    for (const DataArray& array : options_.pointData) writeNodeData(array);
    for (const DataArray& array : options_.cellData) writeElementData(array);
    out_.flush();
    report.finish();
  }

 private:
  static constexpr bool kBinary = Numbers::kBinary;

  const CellTable& cells(int dimension) const { return *tables_[dimension]; }
  std::size_t nodes() const { return mesh_.nodeCount() - 1; }

  // The items of the sections written in chunks, which the progress of the write counts: the
  // nodes (twice in 4.1, tags then coordinates), the records of the element blocks (4.1 walks a
  // group's records once for each of its kinds) and of each $ElementData view, the entries of
  // each $NodeData view.
  std::uint64_t sectionItems() const {
    std::uint64_t records = v41_ ? 0 : static_cast<std::uint64_t>(total_);
    if (v41_) {
      forEachBlock41(
          [&](const CellTable&, const Group& group, CellKind) { records += group.records.size(); });
    }
    std::uint64_t items = (v41_ ? 2 : 1) * nodes() + records * (1 + options_.cellData.size());
    for (const DataArray& array : options_.pointData) items += array.values.size();
    return items;
  }

  void writeMeshFormat() {
    out_.text("$MeshFormat\n").text(v41_ ? "4.1" : "2.2").text(kBinary ? " 1 8\n" : " 0 8\n");
    if (kBinary) out_.raw<std::int32_t>(1).character('\n');
    out_.text("$EndMeshFormat\n");
  }

  void writePhysicalNames() {
    if (mesh_.physicalNames.empty()) return;
    out_.text("$PhysicalNames\n").integer(static_cast<long long>(mesh_.physicalNames.size()));
    out_.character('\n');
    for (const PhysicalName& name : mesh_.physicalNames) {
      out_.integer(name.dimension).character(' ').integer(name.tag).text(" \"");
      out_.text(name.name).text("\"\n");
    }
    out_.text("$EndPhysicalNames\n");
  }

  void size(long long value, char after = ' ') { Numbers::size(out_, value, after); }
  void integer(long long value, char after = ' ') { Numbers::integer(out_, value, after); }
  void real(double value, char after = ' ') { Numbers::real(out_, value, after); }
  void endBinary(const char* end) {
    if (kBinary) out_.character('\n');
    out_.text(end);
  }

  // The volume that holds all nodes: the first material's, or a volume of its own when the mesh
  // has no elements.
  std::int32_t nodeEntity() const {
    return cells(3).groups().empty() ? 1 : cells(3).groups().front().id;
  }
  bool needsNodeVolume() const { return cells(3).groups().empty() && nodes() > 0; }

  void writeEntities() {
    out_.text("$Entities\n");
    for (int dimension = 0; dimension <= 3; ++dimension) {
      const std::size_t extra = dimension == 3 && needsNodeVolume() ? 1 : 0;
      size(static_cast<long long>(cells(dimension).groups().size() + extra),
           dimension == 3 ? '\n' : ' ');
    }
    for (int dimension = 0; dimension <= 3; ++dimension) {
      for (const Group& group : cells(dimension).groups())
        writeEntity(dimension, group.id, group.box, group.id != 0);
    }
    if (needsNodeVolume()) writeEntity(3, nodeEntity(), {0, 0, 0, 0, 0, 0}, false);
    endBinary("$EndEntities\n");
  }

  // A point entity has a position (the first three bounds), the others a box and no bounding
  // entities listed.
  void writeEntity(int dimension, std::int32_t tag, const std::array<double, 6>& box,
                   bool physical) {
    integer(tag);
    const int bounds = dimension == 0 ? 3 : 6;
    for (int k = 0; k < bounds; ++k) real(box[static_cast<std::size_t>(k)]);
    size(physical ? 1 : 0, dimension == 0 && !physical ? '\n' : ' ');
    if (physical) integer(tag, dimension == 0 ? '\n' : ' ');
    if (dimension != 0) size(0, '\n');
  }

  void writeNodes41() {
    const auto count = static_cast<long long>(nodes());
    out_.text("$Nodes\n");
    size(count > 0 ? 1 : 0);
    size(count);
    size(count > 0 ? 1 : 0);
    size(count, '\n');
    if (count > 0) {
      integer(3);
      integer(nodeEntity());
      integer(0);
      size(count, '\n');
      writeInChunks(out_, nodes(), kRowGrain,
                    [&](OutputBuffer& out, std::size_t begin, std::size_t end) {
                      for (std::size_t k = begin + 1; k <= end; ++k)
                        Numbers::size(out, static_cast<long long>(k), '\n');
                    });
      writeInChunks(out_, nodes(), kRowGrain,
                    [&](OutputBuffer& out, std::size_t begin, std::size_t end) {
                      for (std::size_t k = begin + 1; k <= end; ++k) writePoint(out, k);
                    });
    }
    endBinary("$EndNodes\n");
  }

  void writePoint(OutputBuffer& out, std::size_t node) const {
    const double* const point = mesh_.point(node);
    Numbers::real(out, point[0], ' ');
    Numbers::real(out, point[1], ' ');
    Numbers::real(out, point[2], '\n');
  }

  // Calls visit(table, group, kind) for every block of 4.1's $Elements, in the file's order: a
  // block per entity (group) and kind, the lowest dimension first.
  template <typename Visit>
  void forEachBlock41(Visit visit) const {
    for (int dimension = 0; dimension <= 3; ++dimension) {
      for (const Group& group : cells(dimension).groups()) {
        for (const CellKind kind : group.kinds) visit(cells(dimension), group, kind);
      }
    }
  }

  // Writes write(out, record) for every record of a block, in chunks of the group's records.
  template <typename Write>
  void writeBlockRecords41(const CellTable& table, const Group& group, CellKind kind,
                           const Write& write) {
    const bool oneKind = group.kinds.size() == 1;
    writeInChunks(out_, group.records.size(), kRowGrain,
                  [&](OutputBuffer& out, std::size_t begin, std::size_t end) {
                    for (std::size_t k = begin; k < end; ++k) {
                      const std::size_t record = group.records[k];
                      if (oneKind || table.kindOf(record) == kind) write(out, record);
                    }
                  });
  }

  static std::size_t blockSize41(const CellTable& table, const Group& group, CellKind kind) {
    if (group.kinds.size() == 1) return group.records.size();
    return static_cast<std::size_t>(
        std::count_if(group.records.begin(), group.records.end(),
                      [&](std::size_t record) { return table.kindOf(record) == kind; }));
  }

  void writeElements41() {
    std::size_t blocks = 0;
    forEachBlock41([&](const CellTable&, const Group&, CellKind) { ++blocks; });
    out_.text("$Elements\n");
    size(static_cast<long long>(blocks));
    size(total_);
    size(total_ > 0 ? 1 : 0);
    size(total_, '\n');
    forEachBlock41([&](const CellTable& table, const Group& group, CellKind kind) {
      writeBlock41(table, group, kind);
    });
    endBinary("$EndElements\n");
  }

  void writeBlock41(const CellTable& table, const Group& group, CellKind kind) {
    integer(table.dimension());
    integer(group.id);
    integer(cellKind(kind).gmshType);
    size(static_cast<long long>(blockSize41(table, group, kind)), '\n');
    writeBlockRecords41(table, group, kind, [&](OutputBuffer& out, std::size_t record) {
      std::int32_t ids[kMaxCellNodes];
      Numbers::size(out, table.tagOf(record), ' ');
      const int width = table.fileIds(record, ids);
      for (int k = 0; k < width; ++k) Numbers::size(out, ids[k], k + 1 == width ? '\n' : ' ');
    });
  }

  void writeNodes22() {
    out_.text("$Nodes\n").integer(static_cast<long long>(nodes())).character('\n');
    writeInChunks(out_, nodes(), kRowGrain,
                  [&](OutputBuffer& out, std::size_t begin, std::size_t end) {
                    for (std::size_t k = begin + 1; k <= end; ++k) {
                      Numbers::integer(out, static_cast<long long>(k), ' ');
                      writePoint(out, k);
                    }
                  });
    endBinary("$EndNodes\n");
  }

  // Records in tag order, each with its group as physical and elementary tag; a binary file
  // writes runs of one kind as blocks.
  void writeElements22() {
    out_.text("$Elements\n").integer(total_).character('\n');
    for (int dimension = 3; dimension >= 0; --dimension) {
      const CellTable& table = cells(dimension);
      writeInChunks(out_, table.size(), kRowGrain,
                    [&](OutputBuffer& out, std::size_t begin, std::size_t end) {
                      for (std::size_t record = begin; record < end; ++record)
                        writeElement22(out, table, record);
                    });
    }
    endBinary("$EndElements\n");
  }

  static void writeElement22(OutputBuffer& out, const CellTable& table, std::size_t record) {
    const int type = cellKind(table.kindOf(record)).gmshType;
    if constexpr (kBinary) {
      if (record == 0 || table.kindOf(record - 1) != table.kindOf(record)) {
        Numbers::integer(out, type, ' ');
        Numbers::integer(out, static_cast<long long>(runLength(table, record)), ' ');
        Numbers::integer(out, 2, ' ');
      }
    }
    Numbers::integer(out, table.tagOf(record), ' ');
    if constexpr (!kBinary) {
      Numbers::integer(out, type, ' ');
      Numbers::integer(out, 2, ' ');
    }
    Numbers::integer(out, table.groupOf(record), ' ');
    Numbers::integer(out, table.groupOf(record), ' ');
    std::int32_t ids[kMaxCellNodes];
    const int width = table.fileIds(record, ids);
    for (int k = 0; k < width; ++k) Numbers::integer(out, ids[k], k + 1 == width ? '\n' : ' ');
  }

  static std::size_t runLength(const CellTable& table, std::size_t first) {
    std::size_t last = first + 1;
    while (last < table.size() && table.kindOf(last) == table.kindOf(first)) ++last;
    return last - first;
  }

  // A post-processing view (the same in 4.1 and 2.2): its name, time 0, then time step 0, one
  // component and the number of entries, each a tag and its value; binary entries are an int
  // and a double.
  void writeViewHeader(const char* section, const std::string& name, long long entries) {
    out_.text(section).text("\n1\n\"").text(name).text("\"\n1\n0\n3\n0\n1\n");
    out_.integer(entries).character('\n');
  }

  void writeNodeData(const DataArray& array) {
    writeViewHeader("$NodeData", array.name, static_cast<long long>(array.values.size()));
    writeInChunks(out_, array.values.size(), kRowGrain,
                  [&](OutputBuffer& out, std::size_t begin, std::size_t end) {
                    for (std::size_t k = begin; k < end; ++k)
                      Numbers::entry(out, static_cast<long long>(k + 1), array.values[k]);
                  });
    endBinary("$EndNodeData\n");
  }

  // A value for every cell, in the order of the $Elements section, for readers (meshio) that
  // match the values to the cells by position rather than by tag; gmsh goes by the tags.
  void writeElementData(const DataArray& array) {
    writeViewHeader("$ElementData", array.name, total_);
    const auto write = [&](OutputBuffer& out, const CellTable& table, std::size_t record) {
      Numbers::entry(out, table.tagOf(record), array.cellValue(table.dimension(), record));
    };
    if (v41_) {
      forEachBlock41([&](const CellTable& table, const Group& group, CellKind kind) {
        writeBlockRecords41(table, group, kind, [&](OutputBuffer& out, std::size_t record) {
          write(out, table, record);
        });
      });
    } else {
      for (int dimension = 3; dimension >= 0; --dimension) {
        const CellTable& table = cells(dimension);
        writeInChunks(out_, table.size(), kRowGrain,
                      [&](OutputBuffer& out, std::size_t begin, std::size_t end) {
                        for (std::size_t record = begin; record < end; ++record)
                          write(out, table, record);
                      });
      }
    }
    endBinary("$EndElementData\n");
  }

  const Mesh& mesh_;
  OutputBuffer out_;
  const WriteOptions& options_;
  const bool v41_;
  long long total_ = 0;
  std::unique_ptr<CellTable> tables_[4];
};

// What MSH cannot hold is refused before anything is written.
void requireMshHolds(const Mesh& mesh, const WriteOptions& options) {
  if (options.mshVersion != "4.1" && options.mshVersion != "2.2")
    throw std::invalid_argument("MSH versions written are 4.1 and 2.2, not " + options.mshVersion);
  requireKnownCells(mesh, "MSH");
  requireNoNegative(mesh.materials, "material id", "element");
  requireNoNegative(mesh.borders, "border id", "boundary element");
  requireNoNegative(mesh.lineGroups, "physical group", "line");
  requireNoNegative(mesh.vertexGroups, "physical group", "vertex");
  requireDataArrays(mesh, options, "MSH");
  for (const PhysicalName& name : mesh.physicalNames) {
    // A name stands in double quotes on one line of the file.
    if (name.name.find_first_of("\"\n\r") != std::string::npos)
      throw std::invalid_argument("cannot write MSH: the physical name \"" + name.name +
                                  "\" holds a double quote or a line end");
  }
}

}  // namespace

void writeMsh(const Mesh& mesh, std::ostream& out, const WriteOptions& options) {
  requireMshHolds(mesh, options);
  if (options.binary) return MshWriter<BinaryNumbers>(mesh, out, options).write();
  MshWriter<TextNumbers>(mesh, out, options).write();
}

}  // namespace meshprobe
