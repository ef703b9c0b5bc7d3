// The compact mesh as gmsh MSH 4.1 or 2.2, ASCII or binary. Every material is a volume entity
// and every border a surface entity, each with the physical group of the same tag, so that gmsh
// shows the regions by their ids. Node k gets the tag k; the element at position p the tag p + 1
// and the boundary element at position q the tag E + q + 1, so that a reader that orders the
// records by tag gets them back in their order, although MSH groups them by entity.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/FormatModules.h"
#include "formats/NodeOrders.h"
#include "formats/OutputBuffer.h"
#include "formats/WriteChecks.h"
#include "formats/msh/MshTypes.h"

namespace meshprobe {
namespace {

// The records of one table grouped by id (material or border), ids ascending.
struct Group {
  std::int32_t id;
  std::vector<std::size_t> records;
  std::array<double, 6> box;  // min x, y, z, max x, y, z of the group's nodes
};

std::vector<Group> groupsOf(const Mesh& mesh, const IdTable& table,
                            const std::vector<std::int32_t>& ids, int width) {
  std::vector<std::int32_t> distinct(ids);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<Group> groups;
  groups.reserve(distinct.size());
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (const std::int32_t id : distinct)
    groups.push_back({id, {}, {kInf, kInf, kInf, -kInf, -kInf, -kInf}});
  for (std::size_t r = 0; r < ids.size(); ++r) {
    Group& group = *std::lower_bound(groups.begin(), groups.end(), ids[r],
                                     [](const Group& g, std::int32_t id) { return g.id < id; });
    group.records.push_back(r);
    const Span<std::int32_t> nodes = table[r];
    for (int k = 0; k < width; ++k) {
      const double* const point = mesh.point(static_cast<std::size_t>(nodes[k]));
      for (int axis = 0; axis < 3; ++axis) {
        group.box[axis] = std::min(group.box[axis], point[axis]);
        group.box[3 + axis] = std::max(group.box[3 + axis], point[axis]);
      }
    }
  }
  return groups;
}

void requirePositive(const std::vector<std::int32_t>& ids, const char* id, const char* record) {
  for (std::size_t r = 0; r < ids.size(); ++r) {
    if (ids[r] <= 0)
      throw std::invalid_argument("cannot write MSH: " + std::string(id) + " " +
                                  std::to_string(ids[r]) + " of " + record + " " +
                                  std::to_string(r) + ", and MSH's physical tags are positive");
  }
}

// One table of cells as MSH holds it.
struct CellTable {
  const IdTable& table;
  const std::vector<std::int32_t>& ids;
  int dimension;
  int width;  // ids of a record that the file holds
  int type;
  long long firstTag;
  std::vector<Group> groups;
};

class MshWriter {
 public:
  MshWriter(const Mesh& mesh, std::ostream& out, const WriteOptions& options)
      : mesh_(mesh), out_(out), options_(options), binary_(options.binary) {
    if (options.mshVersion != "4.1" && options.mshVersion != "2.2")
      throw std::invalid_argument("MSH versions written are 4.1 and 2.2, not " +
                                  options.mshVersion);
    v41_ = options.mshVersion == "4.1";
    const CellLayout layout = writableLayout(mesh, "MSH");
    requirePositive(mesh.materials, "material id", "element");
    requirePositive(mesh.borders, "border id", "boundary element");
    requireDataArrays(mesh, options, "MSH");
    for (const PhysicalName& name : mesh.physicalNames) {
      // A name stands in double quotes on one line of the file.
      if (name.name.find_first_of("\"\n\r") != std::string::npos)
        throw std::invalid_argument("cannot write MSH: the physical name \"" + name.name +
                                    "\" holds a double quote or a line end");
    }
    const long long elements = static_cast<long long>(mesh.elements.size());
    tables_.emplace_back(
        CellTable{mesh.elements, mesh.materials, 3, layout.elementWidth,
                  msh::tetrahedronType(layout.elementWidth), 1,
                  groupsOf(mesh, mesh.elements, mesh.materials, layout.elementWidth)});
    tables_.emplace_back(
        CellTable{mesh.boundary, mesh.borders, 2, layout.boundaryWidth,
                  msh::triangleType(layout.boundaryWidth), elements + 1,
                  groupsOf(mesh, mesh.boundary, mesh.borders, layout.boundaryWidth)});
  }

  void write() {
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
  }

 private:
  const CellTable& elements() const { return tables_[0]; }
  const CellTable& boundary() const { return tables_[1]; }
  std::size_t nodes() const { return mesh_.nodeCount() - 1; }

  void writeMeshFormat() {
    out_.text("$MeshFormat\n").text(v41_ ? "4.1" : "2.2").text(binary_ ? " 1 8\n" : " 0 8\n");
    if (binary_) out_.raw<std::int32_t>(1).character('\n');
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

  // The unsigned numbers of 4.1 (size_t in a binary file), its ints, its doubles.
  void size(long long value, char after = ' ') {
    if (binary_) {
      out_.raw<std::uint64_t>(static_cast<std::uint64_t>(value));
      return;
    }
    out_.integer(value).character(after);
  }
  void integer(long long value, char after = ' ') {
    if (binary_) {
      out_.raw<std::int32_t>(static_cast<std::int32_t>(value));
      return;
    }
    out_.integer(value).character(after);
  }
  void real(double value, char after = ' ') {
    if (binary_) {
      out_.raw<double>(value);
      return;
    }
    out_.real(value).character(after);
  }
  void endBinary(const char* end) {
    if (binary_) out_.character('\n');
    out_.text(end);
  }

  // The volume that holds all nodes: the first material's, or a volume of its own when the mesh
  // has no elements.
  std::int32_t nodeEntity() const {
    return elements().groups.empty() ? 1 : elements().groups.front().id;
  }
  bool needsNodeVolume() const { return elements().groups.empty() && nodes() > 0; }

  void writeEntities() {
    out_.text("$Entities\n");
    size(0);
    size(0);
    size(static_cast<long long>(boundary().groups.size()));
    size(static_cast<long long>(elements().groups.size() + (needsNodeVolume() ? 1 : 0)), '\n');
    for (const CellTable* cells : {&boundary(), &elements()}) {
      for (const Group& group : cells->groups) writeEntity(group.id, group.box, true);
    }
    if (needsNodeVolume()) writeEntity(nodeEntity(), {0, 0, 0, 0, 0, 0}, false);
    endBinary("$EndEntities\n");
  }

  void writeEntity(std::int32_t tag, const std::array<double, 6>& box, bool physical) {
    integer(tag);
    for (const double bound : box) real(bound);
    size(physical ? 1 : 0);
    if (physical) integer(tag);
    size(0, '\n');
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
      for (long long k = 1; k <= count; ++k) size(k, '\n');
      for (long long k = 1; k <= count; ++k) writePoint(static_cast<std::size_t>(k));
    }
    endBinary("$EndNodes\n");
  }

  void writePoint(std::size_t node) {
    const double* const point = mesh_.point(node);
    real(point[0]);
    real(point[1]);
    real(point[2], '\n');
  }

  void writeElements41() {
    const long long total = static_cast<long long>(mesh_.elements.size() + mesh_.boundary.size());
    out_.text("$Elements\n");
    size(static_cast<long long>(elements().groups.size() + boundary().groups.size()));
    size(total);
    size(total > 0 ? 1 : 0);
    size(total, '\n');
    for (const CellTable* cells : {&boundary(), &elements()}) {
      for (const Group& group : cells->groups) writeBlock41(*cells, group);
    }
    endBinary("$EndElements\n");
  }

  void writeBlock41(const CellTable& cells, const Group& group) {
    integer(cells.dimension);
    integer(group.id);
    integer(cells.type);
    size(static_cast<long long>(group.records.size()), '\n');
    const NodeOrder& order = nodeOrder(NodeOrdering::Gmsh, cells.width);
    std::int32_t ids[10];
    for (const std::size_t record : group.records) {
      size(cells.firstTag + static_cast<long long>(record));
      toFileOrder(order, cells.table[record].data(), ids);
      for (int k = 0; k < cells.width; ++k) size(ids[k], k + 1 == cells.width ? '\n' : ' ');
    }
  }

  void writeNodes22() {
    out_.text("$Nodes\n").integer(static_cast<long long>(nodes())).character('\n');
    for (std::size_t k = 1; k <= nodes(); ++k) {
      integer(static_cast<long long>(k));
      writePoint(k);
    }
    endBinary("$EndNodes\n");
  }

  // Records in tag order; a binary file gives each table one block of records with two tags.
  void writeElements22() {
    const std::size_t total = mesh_.elements.size() + mesh_.boundary.size();
    out_.text("$Elements\n").integer(static_cast<long long>(total)).character('\n');
    for (const CellTable* cells : {&elements(), &boundary()}) {
      if (cells->table.empty()) continue;
      if (binary_) {
        integer(cells->type);
        integer(static_cast<long long>(cells->table.size()));
        integer(2);
      }
      const NodeOrder& order = nodeOrder(NodeOrdering::Gmsh, cells->width);
      std::int32_t ids[10];
      for (std::size_t record = 0; record < cells->table.size(); ++record) {
        integer(cells->firstTag + static_cast<long long>(record));
        if (!binary_) integer(cells->type);
        if (!binary_) integer(2);
        integer(cells->ids[record]);
        integer(cells->ids[record]);
        toFileOrder(order, cells->table[record].data(), ids);
        for (int k = 0; k < cells->width; ++k) integer(ids[k], k + 1 == cells->width ? '\n' : ' ');
      }
    }
    endBinary("$EndElements\n");
  }

  // A post-processing view (the same in 4.1 and 2.2): its name, time 0, then time step 0, one
  // component and the number of entries, each a tag and its value; binary entries are an int
  // and a double.
  void writeViewHeader(const char* section, const std::string& name, std::size_t entries) {
    out_.text(section).text("\n1\n\"").text(name).text("\"\n1\n0\n3\n0\n1\n");
    out_.integer(static_cast<long long>(entries)).character('\n');
  }
  void entry(long long tag, std::int64_t value) {
    if (binary_) {
      out_.raw<std::int32_t>(static_cast<std::int32_t>(tag));
      out_.raw<double>(static_cast<double>(value));
      return;
    }
    out_.integer(tag).character(' ').integer(static_cast<long long>(value)).character('\n');
  }

  void writeNodeData(const DataArray& array) {
    writeViewHeader("$NodeData", array.name, array.values.size());
    for (std::size_t k = 0; k < array.values.size(); ++k)
      entry(static_cast<long long>(k + 1), array.values[k]);
    endBinary("$EndNodeData\n");
  }

  // Entries in the order of the $Elements section, for readers (meshio) that match them to the
  // cells by position rather than by tag; gmsh goes by the tags.
  void writeElementData(const DataArray& array) {
    const bool boundaryValues = !array.boundaryValues.empty();
    writeViewHeader("$ElementData", array.name, array.values.size() + array.boundaryValues.size());
    const auto entries = [&](const CellTable& cells, const std::vector<std::int64_t>& values,
                             std::size_t record) {
      entry(cells.firstTag + static_cast<long long>(record), values[record]);
    };
    if (v41_) {
      for (const CellTable* cells : {&boundary(), &elements()}) {
        if (cells == &boundary() && !boundaryValues) continue;
        const auto& values = cells == &boundary() ? array.boundaryValues : array.values;
        for (const Group& group : cells->groups) {
          for (const std::size_t record : group.records) entries(*cells, values, record);
        }
      }
    } else {
      for (std::size_t p = 0; p < array.values.size(); ++p) entries(elements(), array.values, p);
      for (std::size_t q = 0; q < array.boundaryValues.size(); ++q)
        entries(boundary(), array.boundaryValues, q);
    }
    endBinary("$EndElementData\n");
  }

  const Mesh& mesh_;
  OutputBuffer out_;
  const WriteOptions& options_;
  bool binary_;
  bool v41_ = true;
  std::vector<CellTable> tables_;
};

}  // namespace

void writeMsh(const Mesh& mesh, std::ostream& out, const WriteOptions& options) {
  MshWriter(mesh, out, options).write();
}

}  // namespace meshprobe
