#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace meshprobe {

// A read-only view of `size` consecutive values.
template <typename T>
class Span {
 public:
  constexpr Span() = default;
  constexpr Span(const T* data, std::size_t size) : data_(data), size_(size) {}

  constexpr const T* data() const { return data_; }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const T& operator[](std::size_t i) const { return data_[i]; }
  constexpr const T* begin() const { return data_; }
  constexpr const T* end() const { return data_ + size_; }

 private:
  const T* data_ = nullptr;
  std::size_t size_ = 0;
};

// The node ids of a table of records (elements or boundary elements), all in one array. The
// records of a file have one length (`width` ids each), and such a table keeps no offsets; a table
// whose records differ in length (a store edited by hand, say) keeps `size() + 1` offsets into
// the ids instead.
class IdTable {
 public:
  IdTable() = default;
  explicit IdTable(std::int32_t width) : width_(width) {}

  std::size_t size() const { return records_; }
  bool empty() const { return records_ == 0; }
  // Every record holds width() ids; a table with no records keeps the width it was made with,
  // so that a writer can repeat a file's header.
  bool uniform() const { return offsets_.empty(); }
  // Ids per record; -1 once the records differ in length.
  std::int32_t width() const { return uniform() ? width_ : -1; }

  std::size_t begin(std::size_t record) const {
    return uniform() ? record * static_cast<std::size_t>(width_)
                     : static_cast<std::size_t>(offsets_[record]);
  }
  std::size_t length(std::size_t record) const {
    return uniform() ? static_cast<std::size_t>(width_)
                     : static_cast<std::size_t>(offsets_[record + 1] - offsets_[record]);
  }
  Span<std::int32_t> operator[](std::size_t record) const {
    return {ids_.data() + begin(record), length(record)};
  }
  const std::vector<std::int32_t>& ids() const { return ids_; }
  // Empty for a uniform table; see offsetsOf for offsets of any table.
  const std::vector<std::int64_t>& offsets() const { return offsets_; }

  // Building. A reader of a uniform format makes the table with its width, reserves, and
  // either appends record by record or resizes ids() through mutableIds() and fills it.
  void reserve(std::size_t records, std::size_t ids) {
    ids_.reserve(ids);
    if (!uniform()) offsets_.reserve(records + 1);
  }
  void append(const std::int32_t* ids, std::size_t count) {
    if (uniform() && static_cast<std::size_t>(width_) != count) becomeRagged();
    ids_.insert(ids_.end(), ids, ids + count);
    ++records_;
    if (!uniform()) offsets_.push_back(static_cast<std::int64_t>(ids_.size()));
  }
  void append(Span<std::int32_t> record) { append(record.data(), record.size()); }
  // The ids of a uniform table, for a reader that fills `records` records of width() ids in
  // place, or an algorithm that rewrites ids; setRecords tells how many records they hold.
  std::vector<std::int32_t>& mutableIds() { return ids_; }
  void setRecords(std::size_t records) {
    if (!uniform() || records * static_cast<std::size_t>(width_) != ids_.size())
      throw std::logic_error("IdTable::setRecords: ids do not make whole records");
    records_ = records;
  }
  void assignRagged(std::vector<std::int64_t> offsets, std::vector<std::int32_t> ids);

 private:
  void becomeRagged();

  std::vector<std::int32_t> ids_;
  std::vector<std::int64_t> offsets_;
  std::int32_t width_ = 0;
  std::size_t records_ = 0;
};

// The size() + 1 offsets of every record of `table` into its ids, whether it keeps them or not.
std::vector<std::int64_t> offsetsOf(const IdTable& table);

// A name that a file gives to a group of elements (MSH's physical names): dimension 3 names a
// material id, dimension 2 a border id.
struct PhysicalName {
  int dimension = 0;
  int tag = 0;
  std::string name;
};

// The compact mesh: flat tables, a few bytes per element and no allocation per record. Node id
// k is row k of the node tables; row 0 is the placeholder node (0, 0, 0) that no file lists, so
// that every id indexes its row, as in the store of MeshLoader.
//
// Cells are kept by dimension, each table in the file's order: elements are the 3-D cells
// (tetrahedra, hexahedra, prisms, pyramids), boundary elements the 2-D ones (triangles,
// quadrangles), and the 1-D and 0-D cells (gmsh's physical curves and points) are kept with their
// physical group, so that a mesh is written back whole. A record's kind is told by its table and
// its number of ids (see CellKinds.h); a table of one kind keeps no offsets.
// How a record's kind follows from its table and its number of ids (see CellKinds.h).
enum class CellKindRule : std::uint8_t {
  // As gmsh, VTK and meshio count nodes: 8 ids in the element table make a hexahedron.
  ByNodeCount,
  // As the store's records, which ANEU and NEU files hold: every element is a tetrahedron and
  // every boundary element a triangle; 4 and 10 ids (3 and 6, and NEU's padded 4) make the
  // linear and quadratic forms, other counts no kind at all.
  StoreRecords,
};

struct Mesh {
  // x, y, z of node id k at 3k, 3k + 1, 3k + 2.
  std::vector<double> coordinates{0.0, 0.0, 0.0};
  // 1 for every node id that a boundary element names, as the store's is_summit.
  std::vector<std::uint8_t> summits{0};
  IdTable elements{4};
  std::vector<std::int32_t> materials;  // one per element
  IdTable boundary{3};
  std::vector<std::int32_t> borders;  // one per boundary element
  IdTable lines{2};
  std::vector<std::int32_t> lineGroups;  // one per line
  IdTable vertices{1};
  std::vector<std::int32_t> vertexGroups;  // one per vertex

  CellKindRule kindRule = CellKindRule::ByNodeCount;

  // What some formats carry beside the tables.
  std::vector<PhysicalName> physicalNames;
  // Cells that a reader skipped, by kind ("triangle9", "tetrahedron20", ...: orders and kinds
  // that the mesh does not hold), with their count.
  std::map<std::string, std::int64_t> skippedCells;

  // Node rows, the placeholder node included.
  std::size_t nodeCount() const { return summits.size(); }
  const double* point(std::size_t id) const { return coordinates.data() + 3 * id; }

  // The cells of `dimension` (3, 2, 1, 0) and their tags; std::invalid_argument for another.
  const IdTable& cells(int dimension) const;
  IdTable& cells(int dimension);
  const std::vector<std::int32_t>& tags(int dimension) const;
  std::vector<std::int32_t>& tags(int dimension);
};

// The node ids of a mesh run from 1 to nodeCount() - 1: row 0 is the placeholder node, which no
// file lists and no query can name. A record may still hold 0 (a file can name it, and every
// row is an index that the operations can look up), but a writer, a query and check take only
// node ids. The one rule, for the programs and the Python module too.
bool isNodeId(const Mesh& mesh, std::int64_t id);
// Throws std::out_of_range for an id that isNodeId refuses: "node id 9 is not a node of the
// mesh (its node ids run from 1 to 8)".
void requireNodeId(const Mesh& mesh, std::int64_t id);

// Files that number their points from `first` (VTK's connectivity, XDMF's topology and meshio's
// cells from 0; TetGen's from 0 or 1) name node id `index - first + 1`: the one check of such
// an index. Gives 0 where none of the `points` points has the index.
std::int32_t nodeIdOfPoint(std::int64_t index, std::int64_t first, std::int64_t points);
// The indices of `points` points numbered from `first`, as messages give them: "0 to 7".
std::string pointIndices(std::int64_t first, std::int64_t points);

// Sets summits from the boundary table: 1 exactly for the ids that a boundary element names
// and that are node ids (other ids are left to the checks that report them).
void markSummits(Mesh& mesh);

}  // namespace meshprobe
