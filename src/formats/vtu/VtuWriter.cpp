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
#include "formats/vtk/VtkCells.h"
#include "formats/vtu/Base64.h"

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
      : mesh_(mesh),
        cells_(vtk::gridCellsOf(mesh, options.boundary, "VTU")),
        out_(out),
        options_(options) {
    requireDataArrays(mesh, options, "VTU");
  }

  void write() {
    out_.text("<?xml version=\"1.0\"?>\n");
    out_.text(
        "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" "
        "header_type=\"UInt64\"");
    if (options_.vtuEncoding == Encoding::Compressed)
      out_.text(" compressor=\"vtkZLibDataCompressor\"");
    out_.text(">\n  <UnstructuredGrid>\n    <Piece NumberOfPoints=\"");
    out_.integer(static_cast<long long>(mesh_.nodeCount() - 1)).text("\" NumberOfCells=\"");
    out_.integer(static_cast<long long>(cells_.types.size())).text("\">\n");
    writePointData();
    writeCellData();
    out_.text("      <Points>\n");
    writeArray("Points",
               std::vector<double>(mesh_.coordinates.begin() + 3, mesh_.coordinates.end()), 3);
    out_.text("      </Points>\n      <Cells>\n");
    writeArray("connectivity", cells_.connectivity, 1);
    writeArray("offsets", cells_.offsets, 1);
    writeArray("types", cells_.types, 1);
    out_.text("      </Cells>\n    </Piece>\n  </UnstructuredGrid>\n</VTKFile>\n");
    out_.flush();
  }

 private:
  // The tables written as cells: all, or the elements alone.
  int lowestDimension() const { return options_.boundary ? 0 : 3; }

  void writePointData() {
    out_.text("      <PointData>\n");
    writeArray("summit", std::vector<std::uint8_t>(mesh_.summits.begin() + 1, mesh_.summits.end()),
               1);
    for (const DataArray& array : options_.pointData) writeData(array, array.values);
    out_.text("      </PointData>\n");
  }

  void writeCellData() {
    out_.text("      <CellData>\n");
    writeArray("material", cells_.materials, 1);
    writeArray("border", cells_.borders, 1);
    if (cells_.writesGroups) writeArray("group", cells_.groups, 1);
    for (const DataArray& array : options_.cellData) writeData(array, cellValues(array));
    out_.text("      </CellData>\n");
  }

  // A value for every cell, in the order of the cells.
  std::vector<std::int64_t> cellValues(const DataArray& array) const {
    std::vector<std::int64_t> values;
    values.reserve(cells_.types.size());
    for (int dimension = 3; dimension >= lowestDimension(); --dimension) {
      for (std::size_t record = 0; record < mesh_.cells(dimension).size(); ++record)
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
  const vtk::GridCells cells_;
  OutputBuffer out_;
  const WriteOptions& options_;
};

}  // namespace

void writeVtu(const Mesh& mesh, std::ostream& out, const WriteOptions& options) {
  VtuWriter(mesh, out, options).write();
}

}  // namespace meshprobe
