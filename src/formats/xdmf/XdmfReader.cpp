// An XDMF file with its HDF5 datasets into the compact mesh: the grid "mesh" (or the first grid
// of tetrahedra) gives the nodes and elements, the grid "materials" (or another grid of
// tetrahedra with a cell attribute) the material of each element, the grid "borders" (or the
// first grid of triangles with a cell attribute) the boundary elements and their borders. The
// materials may list the elements in any order, and only some of them, as dolfinx writes
// meshtags: they are matched by their corners, and an element that no tag names has material 0.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/FormatModules.h"
#include "formats/xdmf/Hdf5File.h"
#include "formats/xdmf/XdmfLayout.h"
#include "formats/xdmf/XmlDocument.h"
#include "input/MeshText.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/ShownText.h"

namespace meshprobe {
namespace {

// The cast to unsigned char keeps a byte above 127 from reaching std::tolower as a negative int,
// for which its behaviour is undefined.
std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Keeps the trailing slash, so that a file name can be appended as it is: "runs/a.xdmf" gives
// "runs/". A path without a slash gives "", which leaves the appended name relative to the working
// directory.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The result is a view into the caller's characters and is valid only as long as they are. Text of
// nothing but white space gives an empty view.
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Nodes per record of the topology types that meshes of tetrahedra are made of; 0 for others.
int widthOfTopology(const std::string& type) {
  // Type names are compared without regard to case, so "Tetrahedron" and "TETRAHEDRON" both give
  // 4.
  const std::string name = lowered(type);
  if (name == "tetrahedron") return 4;
  if (name == "tetrahedron_10") return 10;
  if (name == "triangle") return 3;
  if (name == "triangle_6") return 6;
  return 0;
}

bool isTetrahedral(int width) {
  return width == 4 || width == 10;
}

// The sorted corners of a record, which name it whatever the order of its nodes.
template <std::size_t Corners>
std::array<std::int32_t, Corners> cornerKey(const std::int32_t* ids) {
  // Reads only the first ids of the record, so a 10-node tetrahedron and a 4-node one with the
  // same corners get the same key. Corners 7, 2, 9, 4 become {2, 4, 7, 9}.
  std::array<std::int32_t, Corners> key{};
  std::copy(ids, ids + Corners, key.begin());
  std::sort(key.begin(), key.end());
  return key;
}

// Hashes the ids in the order they stand, so two records meet in the map only when their keys were
// sorted first, as cornerKey does.
struct CornerHash {
  template <std::size_t Corners>
  std::size_t operator()(const std::array<std::int32_t, Corners>& key) const {
    std::uint64_t hash = 0x9e3779b97f4a7c15ULL;
    for (const std::int32_t id : key)
      hash = (hash ^ static_cast<std::uint32_t>(id)) * 0x100000001b3ULL;
    // Multiplication carries differences only towards the higher bits; the shift brings some of
    // them back down to the low bits.
    return static_cast<std::size_t>(hash ^ (hash >> 29));
  }
};

// A table of a grid: the records of its topology, as node ids of the mesh, in the store's order.
struct Records {
  int width = 0;
  std::vector<std::int32_t> ids;
  // The width is 0 until a topology has been read; the test avoids a division by zero for such an
  // empty table.
  std::size_t size() const { return width == 0 ? 0 : ids.size() / static_cast<std::size_t>(width); }
};

// Builds one mesh in a single call of read(). The XML tree gives the grids, each DataItem leads
// through checkedRows() and dataset() to an HDF5 file kept in files_, and the values go block by
// block into mesh_. Whatever does not fit ends in fail(), which throws with the place in the XML
// text. The object refers to the caller's path and text, so both must outlive it.
class XdmfReader {
 public:
  XdmfReader(const std::string& path, std::string_view text)
      : path_(path), text_(text), root_(parseXml(path, text)) {}

  // The order matters: readRecords() checks ids against the node count that readGeometry() sets,
  // and the materials and borders are checked against the elements. Both tag grids are optional;
  // without a borders grid the boundary is left as it was constructed.
  Mesh read() {
    const XmlElement& domain = domainElement();
    const XmlElement& meshGrid = findMeshGrid(domain);
    readGeometry(meshGrid);
    readElements(meshGrid);
    // Gives every element a material before any tag is read, so that readMaterials() need only
    // overwrite the elements that a tag names.
    mesh_.materials.assign(mesh_.elements.size(), 0);
    if (const XmlElement* grid = findTagsGrid(domain, xdmf::kMaterialsGrid, &meshGrid, true))
      readMaterials(*grid);
    if (const XmlElement* grid = findTagsGrid(domain, xdmf::kBordersGrid, &meshGrid, false))
      readBorders(*grid);
    readPhysicalNames(domain);
    markSummits(mesh_);
    // A member is not moved implicitly on return, so std::move is what avoids a copy of the
    // tables. The reader has no mesh to give after this, so read() is for one call.
    return std::move(mesh_);
  }

 private:
  const XmlElement& domainElement() const {
    if (root_.name != "Xdmf") fail(root_, "the root element <Xdmf>", "<" + root_.name + ">");
    const XmlElement* domain = root_.child("Domain");
    if (domain == nullptr) fail(root_, "a <Domain> in <Xdmf>", "none");
    return *domain;
  }

  // Looks only at the direct children of the Domain, not at grids nested in other grids. The
  // pointers lead into root_, which is const and lives as long as the reader.
  static std::vector<const XmlElement*> gridsOf(const XmlElement& domain) {
    std::vector<const XmlElement*> grids;
    for (const XmlElement& child : domain.children) {
      if (child.name == "Grid") grids.push_back(&child);
    }
    return grids;
  }

  // Gives 0 for a missing Topology, a missing type and a type that is not supported alike;
  // readRecords() tells these apart for its message. "TopologyType" goes before the shorter "Type"
  // when both are there.
  int topologyWidth(const XmlElement& grid) const {
    const XmlElement* topology = grid.child("Topology");
    if (topology == nullptr) return 0;
    const std::string* type = topology->attribute("TopologyType");
    if (type == nullptr) type = topology->attribute("Type");
    return type == nullptr ? 0 : widthOfTopology(*type);
  }

  static bool named(const XmlElement& grid, const char* name) {
    const std::string* value = grid.attribute("Name");
    return value != nullptr && *value == name;
  }

  // The name decides first, even when the grid so named holds no tetrahedra; readElements() then
  // refuses it rather than another grid being taken in its place.
  const XmlElement& findMeshGrid(const XmlElement& domain) const {
    const std::vector<const XmlElement*> grids = gridsOf(domain);
    for (const XmlElement* grid : grids) {
      if (named(*grid, xdmf::kMeshGrid)) return *grid;
    }
    for (const XmlElement* grid : grids) {
      if (isTetrahedral(topologyWidth(*grid))) return *grid;
    }
    fail(domain, "a <Grid> of tetrahedra (Tetrahedron or Tetrahedron_10)", "none");
  }

  // The grid `name`, or else the first other grid with a cell attribute whose records are
  // tetrahedra (for materials) or triangles (for borders).
  const XmlElement* findTagsGrid(const XmlElement& domain, const char* name,
                                 const XmlElement* meshGrid, bool tetrahedra) const {
    const std::vector<const XmlElement*> grids = gridsOf(domain);
    for (const XmlElement* grid : grids) {
      // A grid found by its name is returned without a look at its records or its Attribute, so
      // that a flaw in it is reported by the method that reads it and not passed over in silence.
      if (grid != meshGrid && named(*grid, name)) return grid;
    }
    for (const XmlElement* grid : grids) {
      const int width = topologyWidth(*grid);
      // The test for width 0 is needed for the borders: isTetrahedral(0) is false, which equals
      // `tetrahedra` there, so a grid of an unsupported type would otherwise be taken for
      // triangles.
      if (grid == meshGrid || grid->child("Attribute") == nullptr || width == 0) continue;
      if (isTetrahedral(width) == tetrahedra) return grid;
    }
    return nullptr;
  }

  void readGeometry(const XmlElement& grid) {
    const XmlElement* geometry = grid.child("Geometry");
    if (geometry == nullptr) fail(grid, "a <Geometry> in the mesh's <Grid>", "none");
    const std::string* type = geometry->attribute("GeometryType");
    if (type == nullptr) type = geometry->attribute("Type");
    if (type == nullptr || *type != "XYZ")
      fail(*geometry, "GeometryType=\"XYZ\"", type == nullptr ? "none" : quotedToken(*type));
    const XmlElement& item = dataItem(*geometry);
    const std::size_t rows = checkedRows(item, 3);
    // Node ids are 32-bit and start at 1, so the table has one entry more than there are rows.
    // With 2147483646 rows it has 2147483647 entries, a count that an int32 still holds.
    if (rows > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - 1))
      fail(item, "at most 2147483646 nodes", std::to_string(rows));
    // Entry 0 belongs to no node; row r of the dataset becomes node r + 1. Two rows make 9 values,
    // and row 0 goes to values 3 to 5.
    mesh_.coordinates.resize(3 * (rows + 1));
    dataset(item, [&](hdf5::File& file, const std::string& name) {
      file.readDoubles(name, 3, [&](hdf5::Rows block, const double* values) {
        std::copy(values, values + 3 * block.count,
                  mesh_.coordinates.begin() + 3 * (block.first + 1));
      });
    });
    // One entry per node and one for the unused id 0, to match the coordinates. markSummits() is
    // called for them at the end of read().
    mesh_.summits.assign(rows + 1, 0);
  }

  void readElements(const XmlElement& grid) {
    Records records = readRecords(grid);
    if (!isTetrahedral(records.width))
      fail(*grid.child("Topology"), "a topology of tetrahedra", "another");
    // The count is taken before the ids are moved out, because size() is worked out from them.
    const std::size_t count = records.size();
    mesh_.elements = IdTable(records.width);
    mesh_.elements.mutableIds() = std::move(records.ids);
    mesh_.elements.setRecords(count);
  }

  // The records of a grid's topology in the store's order, each id checked against the nodes.
  Records readRecords(const XmlElement& grid) const {
    const XmlElement* topology = grid.child("Topology");
    if (topology == nullptr) fail(grid, "a <Topology> in the <Grid>", "none");
    Records records;
    records.width = topologyWidth(grid);
    if (records.width == 0) {
      const std::string* type = topology->attribute("TopologyType");
      if (type == nullptr) type = topology->attribute("Type");
      fail(*topology, "TopologyType Tetrahedron, Tetrahedron_10, Triangle or Triangle_6",
           type == nullptr ? "none" : quotedToken(*type));
    }
    // NodesPerElement may be left out. When present it is compared as text, so it must be written
    // exactly as the number, without spaces or leading zeros.
    if (const std::string* nodes = topology->attribute("NodesPerElement")) {
      if (*nodes != std::to_string(records.width))
        fail(*topology, "NodesPerElement=\"" + std::to_string(records.width) + "\"",
             quotedToken(*nodes));
    }
    const XmlElement& item = dataItem(*topology);
    const auto width = static_cast<std::size_t>(records.width);
    // The table gets its full size before the read, since each block is written to its own place
    // in it: 5 rows of 4 nodes need 20 ids.
    records.ids.resize(checkedRows(item, width) * width);
    const CellKind kind = xdmf::recordKindOf(records.width);
    // Leaves out the unused entry 0, so this is the number of rows in the geometry.
    const auto nodes = static_cast<std::int64_t>(mesh_.nodeCount() - 1);
    dataset(item, [&](hdf5::File& file, const std::string& name) {
      file.readIntegers(name, width, [&](hdf5::Rows block, const std::int64_t* values) {
        // Ten is the largest width that widthOfTopology() gives. The ids are gathered here first
        // because fromVtkOrder() needs the whole record to put its nodes in the store's order.
        std::int32_t ids[10];
        for (std::size_t r = 0; r < block.count; ++r) {
          for (std::size_t k = 0; k < width; ++k) {
            const std::int64_t row = values[r * width + k];
            ids[k] = nodeIdOfPoint(row, 0, nodes);
            // Id 0 stands for a row outside the geometry, as no node has it. The record in the
            // message counts from 0 over the whole dataset, hence block.first + r and not r alone.
            if (ids[k] == 0)
              fail(item,
                   "node rows " + pointIndices(0, nodes) + " in record " +
                       std::to_string(block.first + r),
                   std::to_string(row));
          }
          fromVtkOrder(kind, ids, &records.ids[(block.first + r) * width]);
        }
      });
    });
    return records;
  }

  // Reads one tag per record; `records` is the size of the topology that the caller has read from
  // the same grid. A missing Center is accepted, but one that is given must be "Cell", as tags on
  // nodes could not be paired with records.
  std::vector<std::int32_t> readValues(const XmlElement& grid, std::size_t records) const {
    const XmlElement* attribute = grid.child("Attribute");
    if (attribute == nullptr) fail(grid, "an <Attribute> of tags in the <Grid>", "none");
    if (const std::string* center = attribute->attribute("Center")) {
      if (*center != "Cell") fail(*attribute, "Center=\"Cell\"", quotedToken(*center));
    }
    const XmlElement& item = dataItem(*attribute);
    if (checkedRows(item, 1) != records)
      fail(item, std::to_string(records) + " tags, one per record of the topology",
           std::to_string(checkedRows(item, 1)));
    std::vector<std::int32_t> values(records);
    dataset(item, [&](hdf5::File& file, const std::string& name) {
      file.readIntegers(name, 1, [&](hdf5::Rows block, const std::int64_t* tags) {
        for (std::size_t r = 0; r < block.count; ++r) {
          // The range is tested on the 64-bit value before the cast, so that a tag such as
          // 2147483648 is refused and does not become another number.
          if (tags[r] < std::numeric_limits<std::int32_t>::min() ||
              tags[r] > std::numeric_limits<std::int32_t>::max())
            fail(item, "a tag that fits a 32-bit int", std::to_string(tags[r]));
          values[block.first + r] = static_cast<std::int32_t>(tags[r]);
        }
      });
    });
    return values;
  }

  // Tags in the elements' order (as written here) go straight to the elements; others are
  // matched by corners.
  void readMaterials(const XmlElement& grid) {
    // The tagged records pass through the same checks and the same change of node order as the
    // elements, which is what makes the two tables comparable id by id. They may have 4 nodes
    // where the elements have 10, since only corners are compared.
    const Records tagged = readRecords(grid);
    if (!isTetrahedral(tagged.width))
      fail(*grid.child("Topology"), "a topology of tetrahedra for materials", "another");
    const std::vector<std::int32_t> values = readValues(grid, tagged.size());
    // Spares a mesh whose tags follow its elements the hash map of all elements. It also needs as
    // many tags as elements, so the values can be taken over whole.
    if (inElementOrder(tagged)) {
      mesh_.materials = values;
      return;
    }
    std::unordered_map<std::array<std::int32_t, 4>, std::size_t, CornerHash> elementByCorners;
    elementByCorners.reserve(mesh_.elements.size());
    // emplace keeps the entry that is already there, so among elements with the same four corners
    // the first is the one found.
    for (std::size_t e = 0; e < mesh_.elements.size(); ++e)
      elementByCorners.emplace(cornerKey<4>(mesh_.elements[e].data()), e);
    for (std::size_t r = 0; r < tagged.size(); ++r) {
      const auto found = elementByCorners.find(
          cornerKey<4>(&tagged.ids[r * static_cast<std::size_t>(tagged.width)]));
      // A tag may be missing for an element, but a tagged tetrahedron that is not in the mesh is
      // an error. When a tetrahedron is tagged twice, the later record's value stays.
      if (found == elementByCorners.end())
        fail(grid, "materials of elements of the mesh",
             "a tagged tetrahedron (record " + std::to_string(r) + ") that is none");
      mesh_.materials[found->second] = values[r];
    }
  }

  // Compares the four corners of each record as they stand, unsorted, stepping by the width of the
  // tagged records: with 10 nodes, record 2 is compared by its ids 20 to 23. The same corners in
  // another order give false, which only sends readMaterials() to the match by corners.
  bool inElementOrder(const Records& tagged) const {
    if (tagged.size() != mesh_.elements.size()) return false;
    const auto width = static_cast<std::size_t>(tagged.width);
    for (std::size_t e = 0; e < mesh_.elements.size(); ++e) {
      if (!std::equal(tagged.ids.begin() + static_cast<std::ptrdiff_t>(e * width),
                      tagged.ids.begin() + static_cast<std::ptrdiff_t>(e * width + 4),
                      mesh_.elements[e].begin()))
        return false;
    }
    return true;
  }

  // Triangles of as many nodes as the elements' faces have: 3 or 6.
  void readBorders(const XmlElement& grid) {
    const int faceWidth = mesh_.elements.width() == 10 ? 6 : 3;
    if (topologyWidth(grid) != faceWidth)
      fail(*grid.child("Topology"),
           "borders of " + std::to_string(faceWidth) + "-node triangles, the faces of the elements",
           "records of " + std::to_string(topologyWidth(grid)) + " nodes");
    Records triangles = readRecords(grid);
    const std::size_t count = triangles.size();
    // The values are read while `triangles` still holds its ids, and readValues() makes sure there
    // is exactly one per triangle, so borders and boundary share their index.
    mesh_.borders = readValues(grid, count);
    mesh_.boundary = IdTable(triangles.width);
    mesh_.boundary.mutableIds() = std::move(triangles.ids);
    mesh_.boundary.setRecords(count);
  }

  void readPhysicalNames(const XmlElement& domain) {
    for (const XmlElement& child : domain.children) {
      const std::string* name = child.attribute("Name");
      if (child.name != "Information" || name == nullptr || *name != xdmf::kPhysicalNames) continue;
      std::string_view lines = child.text;
      // Takes one line per round. In "2 1 inlet\n3 2 steel" the newline is at 9, so 10 characters
      // are removed; the last line has no newline, and the two std::min calls then stop at the end
      // of the text. Trimming drops the carriage return of a Windows line end, and blank lines are
      // skipped.
      while (!lines.empty()) {
        const std::size_t end = std::min(lines.find('\n'), lines.size());
        const std::string_view line = trimmed(lines.substr(0, end));
        lines.remove_prefix(std::min(end + 1, lines.size()));
        if (!line.empty()) mesh_.physicalNames.push_back(physicalName(child, line));
      }
    }
  }

  // Exactly one space must follow the dimension, since std::from_chars skips no white space; the
  // rest after the tag's space is the name, inner spaces included. "3 7 outer wall" gives
  // dimension 3, tag 7 and "outer wall". When the first number fails, the second is not tried and
  // the one check below refuses the line, as it does a line without a name.
  PhysicalName physicalName(const XmlElement& at, std::string_view line) const {
    PhysicalName name;
    const char* end = line.data() + line.size();
    auto parsed = std::from_chars(line.data(), end, name.dimension);
    if (parsed.ec == std::errc() && parsed.ptr != end && *parsed.ptr == ' ')
      parsed = std::from_chars(parsed.ptr + 1, end, name.tag);
    if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != ' ')
      fail(at, "physical names as lines \"DIMENSION TAG NAME\"", quotedToken(line));
    name.name = std::string(parsed.ptr + 1, end);
    return name;
  }

  // Also refuses a DataItem without a Format, which XDMF takes to mean XML, with the values in the
  // text itself.
  const XmlElement& dataItem(const XmlElement& parent) const {
    const XmlElement* item = parent.child("DataItem");
    if (item == nullptr) fail(parent, "a <DataItem> in <" + parent.name + ">", "none");
    const std::string* format = item->attribute("Format");
    if (format == nullptr || *format != "HDF")
      fail(*item, "Format=\"HDF\" (data in the HDF5 file)",
           format == nullptr ? "none" : quotedToken(*format));
    return *item;
  }

  // The rows of a DataItem by its Dimensions, which must be "ROWS COLUMNS" (or "ROWS" for one
  // column).
  std::size_t checkedRows(const XmlElement& item, std::size_t columns) const {
    const std::string* dimensions = item.attribute("Dimensions");
    if (dimensions == nullptr) fail(item, "a Dimensions attribute", "none");
    std::vector<std::uint64_t> sizes;
    const char* at = dimensions->data();
    const char* end = at + dimensions->size();
    // Each round skips spaces and reads one number. A sign, a tab, a letter or a number too large
    // for 64 bits stops std::from_chars with an error, so the loop either moves on or throws.
    while (at < end) {
      while (at < end && *at == ' ') ++at;
      if (at == end) break;
      std::uint64_t size = 0;
      const auto parsed = std::from_chars(at, end, size);
      if (parsed.ec != std::errc())
        fail(item, "Dimensions of whole numbers", quotedToken(*dimensions));
      sizes.push_back(size);
      at = parsed.ptr;
    }
    // For 3 columns "8 3" fits, while "8" and "8 4" do not; for 1 column both "8" and "8 1" do. An
    // empty attribute never fits, so sizes[0] exists below.
    const bool fits = (sizes.size() == 2 && sizes[1] == columns) ||
                      (sizes.size() == 1 && columns == 1) ||
                      (sizes.size() == 2 && columns == 1 && sizes[1] == 1);
    if (!fits)
      fail(item, "Dimensions \"ROWS " + std::to_string(columns) + "\"", quotedToken(*dimensions));
    const auto rows = static_cast<std::size_t>(sizes[0]);
    // Callers size their tables by the result, so the number in the XML is held against the
    // dataset itself before it is returned.
    checkDatasetRows(item, rows);
    return rows;
  }

  void checkDatasetRows(const XmlElement& item, std::size_t rows) const {
    std::vector<std::uint64_t> dims;
    dataset(item, [&](hdf5::File& file, const std::string& name) { dims = file.dimensions(name); });
    // Compares the first dimension only; the columns are passed on when the values are read. A
    // scalar has no dimensions, so the empty case must be tested before dims[0].
    if (dims.empty() || dims[0] != rows)
      fail(item, "a dataset of " + std::to_string(rows) + " rows as Dimensions says",
           dims.empty() ? "a scalar" : std::to_string(dims[0]) + " rows");
  }

  // Runs `use` on the HDF5 file and dataset that a DataItem names ("FILE:/PATH", the file
  // relative to the XDMF file), turning HDF5's failures into errors at the DataItem.
  template <typename Use>
  void dataset(const XmlElement& item, const Use& use) const {
    const std::string_view reference = trimmed(item.text);
    // "mesh.h5:/Mesh/mesh/geometry" splits into "mesh.h5" and "/Mesh/mesh/geometry": colon + 1
    // keeps the slash, as the dataset's path is absolute within its file. A reference that starts
    // with the colon is refused, so file[0] below is a real character.
    const std::size_t colon = reference.find(":/");
    if (colon == std::string_view::npos || colon == 0)
      fail(item, "a dataset as FILE:/PATH", quotedToken(reference));
    const std::string file(reference.substr(0, colon));
    const std::string name(reference.substr(colon + 1));
    try {
      use(hdf5File(file[0] == '/' ? file : directoryOf(path_) + file), name);
    } catch (const hdf5::Hdf5Error& error) {
      fail(item, "the dataset " + std::string(reference), error.what());
    } catch (const FileNotFoundException&) {
      fail(item, "the HDF5 file " + file, "no file that can be opened");
    }
  }

  // Opens each path once and keeps it open until the reader is destroyed, as every DataItem is
  // visited more than once, for its dimensions and for its values. When the open throws, nothing
  // is added to the map.
  hdf5::File& hdf5File(const std::string& path) const {
    auto found = files_.find(path);
    if (found == files_.end()) found = files_.emplace(path, hdf5::File::open(path)).first;
    return found->second;
  }

  // The line and column are worked out from the element's offset only here, when an error needs
  // them. As it never returns, callers can use a pointer right after testing it for null.
  [[noreturn]] void fail(const XmlElement& at, const std::string& expected,
                         const std::string& found) const {
    const TextPosition position = positionInText(text_, at.offset);
    throw MeshFormatError(path_, position.line, position.column, expected, found);
  }

  const std::string& path_;
  std::string_view text_;
  const XmlElement root_;
  Mesh mesh_;
  // Mutable because the const methods that read datasets open files on demand. References to the
  // files stay valid as others are added, since std::unordered_map does not move its elements.
  mutable std::unordered_map<std::string, hdf5::File> files_;
};

}  // namespace

Mesh readXdmf(const std::string& path) {
  // The text needs a name of its own because the reader keeps only a view of it, which must hold
  // until read() has returned.
  const MeshText text = MeshText::fromFile(path);
  return XdmfReader(path, text.view()).read();
}

}  // namespace meshprobe
