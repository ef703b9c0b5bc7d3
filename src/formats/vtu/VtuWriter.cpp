// The compact mesh as a VTK XML UnstructuredGrid: points, cells of every kind (the elements,
// then unless told otherwise the boundary elements, lines and vertices) in VTK's node order,
// cell data material and border (and group, the tag of every cell, where lines or vertices
// have one), point data summit. Data arrays are base64 (each array's byte count in front, as
// VTK's UInt64 header), zlib-compressed base64 in VTK's blocks, or ASCII.
#include <zlib.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/FormatModules.h"
#include "formats/OutputBuffer.h"
#include "formats/WritableLayout.h"
#include "formats/vtu/Base64.h"
#include "meshprobe/CellKinds.h"

namespace meshprobe {
namespace {

using Encoding = WriteOptions::VtuEncoding;

// VTK's own writer compresses in blocks of this many bytes.
constexpr std::size_t kBlockBytes = 1 << 15;

template <typename T>
const char* vtkTypeName();
template <>
const char* vtkTypeName<double>() {
  return "Float64";
}
template <>
const char* vtkTypeName<std::int64_t>() {
  return "Int64";
}
template <>
const char* vtkTypeName<std::int32_t>() {
  return "Int32";
}
template <>
const char* vtkTypeName<std::uint8_t>() {
  return "UInt8";
}

std::string headerBytes(const std::vector<std::uint64_t>& words) {
  return std::string(reinterpret_cast<const char*>(words.data()),
                     words.size() * sizeof(std::uint64_t));
}

// The header of a compressed array (block count, block size, size of the last block, the
// compressed size of each block), then the compressed blocks.
std::string compressedBase64(std::string_view bytes) {
  const std::size_t blocks = (bytes.size() + kBlockBytes - 1) / kBlockBytes;
  std::vector<std::uint64_t> header{blocks, kBlockBytes,
                                    bytes.size() - (blocks == 0 ? 0 : (blocks - 1) * kBlockBytes)};
  std::string compressed;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::string_view block = bytes.substr(b * kBlockBytes, kBlockBytes);
    uLongf size = compressBound(static_cast<uLong>(block.size()));
    const std::size_t at = compressed.size();
    compressed.resize(at + size);
    if (compress2(reinterpret_cast<Bytef*>(&compressed[at]), &size,
                  reinterpret_cast<const Bytef*>(block.data()), static_cast<uLong>(block.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
      throw std::runtime_error("zlib could not compress a data array");
    compressed.resize(at + size);
    header.push_back(size);
  }
  std::string text;
  appendBase64(text, headerBytes(header));
  appendBase64(text, compressed);
  return text;
}

std::string plainBase64(std::string_view bytes) {
  std::string text;
  appendBase64(text, headerBytes({bytes.size()}));
  appendBase64(text, bytes);
  return text;
}

class VtuWriter {
 public:
  VtuWriter(const Mesh& mesh, std::ostream& out, const WriteOptions& options)
      : mesh_(mesh), out_(out), options_(options) {
    requireKnownCells(mesh, "VTU");
    requireDataArrays(mesh, options, "VTU");
    for (int dimension = 0; dimension <= 3; ++dimension)
      kinds_[dimension] = recordKinds(mesh, dimension);
    for (const std::vector<CellKind>& kinds : kinds_) {
      for (const CellKind kind : kinds) {
        if (cellKind(kind).vtkType == 0)
          throw std::invalid_argument(
              std::string("cannot write VTU: VTK has no cell of the kind ") + cellKind(kind).name);
      }
    }
  }

  void write() {
    buildCells();
    out_.text("<?xml version=\"1.0\"?>\n");
    out_.text(
        "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" "
        "header_type=\"UInt64\"");
    if (options_.vtuEncoding == Encoding::Compressed)
      out_.text(" compressor=\"vtkZLibDataCompressor\"");
    out_.text(">\n  <UnstructuredGrid>\n    <Piece NumberOfPoints=\"");
    out_.integer(static_cast<long long>(mesh_.nodeCount() - 1)).text("\" NumberOfCells=\"");
    out_.integer(static_cast<long long>(types_.size())).text("\">\n");
    writePointData();
    writeCellData();
    out_.text("      <Points>\n");
    writeArray("Points",
               std::vector<double>(mesh_.coordinates.begin() + 3, mesh_.coordinates.end()), 3);
    out_.text("      </Points>\n      <Cells>\n");
    writeArray("connectivity", connectivity_, 1);
    writeArray("offsets", offsets_, 1);
    writeArray("types", types_, 1);
    out_.text("      </Cells>\n    </Piece>\n  </UnstructuredGrid>\n</VTKFile>\n");
    out_.flush();
  }

 private:
  // Point k - 1 is node k: the placeholder node is not a point. The elements, then (unless told
  // otherwise) the boundary elements, the lines and the vertices.
  void buildCells() {
    const int lowest = lowestDimension();
    std::size_t cells = 0;
    for (int dimension = lowest; dimension <= 3; ++dimension) cells += kinds_[dimension].size();
    connectivity_.reserve(mesh_.elements.ids().size() +
                          (options_.boundary ? mesh_.boundary.ids().size() : 0));
    offsets_.reserve(cells);
    types_.reserve(cells);
    for (int dimension = 3; dimension >= lowest; --dimension) {
      addCells(dimension);
      const std::vector<std::int32_t>& tags = mesh_.tags(dimension);
      const std::size_t count = tags.size();
      materials_.insert(materials_.end(), dimension == 3 ? tags.begin() : tags.end(), tags.end());
      if (dimension != 3) materials_.resize(materials_.size() + count, 0);
      borders_.insert(borders_.end(), dimension == 2 ? tags.begin() : tags.end(), tags.end());
      if (dimension != 2) borders_.resize(borders_.size() + count, 0);
      groups_.insert(groups_.end(), tags.begin(), tags.end());
    }
  }

  // The tables written as cells: all, or the elements alone.
  int lowestDimension() const { return options_.boundary ? 0 : 3; }

  void addCells(int dimension) {
    const IdTable& table = mesh_.cells(dimension);
    const std::vector<CellKind>& kinds = kinds_[dimension];
    std::int32_t ids[kMaxCellNodes];
    for (std::size_t r = 0; r < table.size(); ++r) {
      const CellKindInfo& kind = cellKind(kinds[r]);
      toVtkOrder(kind.kind, table[r].data(), ids);
      for (int k = 0; k < kind.nodes; ++k) connectivity_.push_back(ids[k] - 1);
      offsets_.push_back(static_cast<std::int64_t>(connectivity_.size()));
      types_.push_back(static_cast<std::uint8_t>(kind.vtkType));
    }
  }

  // The group array (every cell's tag, whatever its dimension) only where lines or vertices
  // have their groups to keep.
  bool writesGroups() const {
    return options_.boundary && (!mesh_.lines.empty() || !mesh_.vertices.empty());
  }

  void writePointData() {
    out_.text("      <PointData>\n");
    writeArray("summit", std::vector<std::uint8_t>(mesh_.summits.begin() + 1, mesh_.summits.end()),
               1);
    for (const DataArray& array : options_.pointData) writeData(array, array.values);
    out_.text("      </PointData>\n");
  }

  void writeCellData() {
    out_.text("      <CellData>\n");
    writeArray("material", materials_, 1);
    writeArray("border", borders_, 1);
    if (writesGroups()) writeArray("group", groups_, 1);
    for (const DataArray& array : options_.cellData) writeData(array, cellValues(array));
    out_.text("      </CellData>\n");
  }

  // A value for every cell, in the order of the cells.
  std::vector<std::int64_t> cellValues(const DataArray& array) const {
    std::vector<std::int64_t> values;
    values.reserve(types_.size());
    for (int dimension = 3; dimension >= lowestDimension(); --dimension) {
      for (std::size_t record = 0; record < kinds_[dimension].size(); ++record)
        values.push_back(array.cellValue(dimension, record));
    }
    return values;
  }

  void writeData(const DataArray& array, const std::vector<std::int64_t>& values) {
    switch (array.type) {
      case DataArray::Type::Int32:
        return writeArray(array.name.c_str(),
                          std::vector<std::int32_t>(values.begin(), values.end()), 1);
      case DataArray::Type::Int64:
        return writeArray(array.name.c_str(), values, 1);
      case DataArray::Type::UInt8:
        return writeArray(array.name.c_str(),
                          std::vector<std::uint8_t>(values.begin(), values.end()), 1);
    }
  }

  template <typename T>
  void writeArray(const char* name, const std::vector<T>& values, int components) {
    out_.text("        <DataArray type=\"").text(vtkTypeName<T>()).text("\" Name=\"").text(name);
    if (components != 1) out_.text("\" NumberOfComponents=\"").integer(components);
    out_.text(options_.vtuEncoding == Encoding::Ascii ? "\" format=\"ascii\">\n"
                                                      : "\" format=\"binary\">\n");
    if (options_.vtuEncoding == Encoding::Ascii) {
      writeAscii(values);
    } else {
      const std::string_view bytes(reinterpret_cast<const char*>(values.data()),
                                   values.size() * sizeof(T));
      out_.text(options_.vtuEncoding == Encoding::Compressed ? compressedBase64(bytes)
                                                             : plainBase64(bytes));
      out_.character('\n');
    }
    out_.text("        </DataArray>\n");
  }

  template <typename T>
  void writeAscii(const std::vector<T>& values) {
    constexpr std::size_t kPerLine = 12;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if constexpr (std::is_floating_point_v<T>)
        out_.real(values[i]);
      else
        out_.integer(static_cast<long long>(values[i]));
      out_.character(i + 1 == values.size() || (i + 1) % kPerLine == 0 ? '\n' : ' ');
    }
  }

  const Mesh& mesh_;
  std::vector<CellKind> kinds_[4];
  OutputBuffer out_;
  const WriteOptions& options_;
  std::vector<std::int64_t> connectivity_;
  std::vector<std::int64_t> offsets_;
  std::vector<std::uint8_t> types_;
  std::vector<std::int32_t> materials_;
  std::vector<std::int32_t> borders_;
  std::vector<std::int32_t> groups_;
};

}  // namespace

void writeVtu(const Mesh& mesh, std::ostream& out, const WriteOptions& options) {
  VtuWriter(mesh, out, options).write();
}

}  // namespace meshprobe
