// The compact mesh as a VTK XML UnstructuredGrid: points, cells of every kind (the elements,
// then unless told otherwise the boundary elements, lines and vertices) in VTK's node order,
// cell data material and border (and group, the tag of every cell, where lines or vertices
// have one), point data summit. Data arrays are base64 (each array's byte count in front, as
// VTK's UInt64 header), zlib-compressed base64 in VTK's blocks, or ASCII.
//
// Every array is streamed from the mesh's tables in pieces, never copied whole: the pieces are
// formatted (and the blocks compressed) in parallel and written in order, so the file is the same
// for every thread count. A piece of base64 holds a multiple of 3 bytes, which encodes on its own
// to the text of the whole run.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "formats/ChunkedOutput.h"
#include "formats/FormatModules.h"
#include "formats/OutputBuffer.h"
#include "formats/WritableLayout.h"
#include "formats/vtk/VtkCells.h"
#include "formats/vtu/Base64.h"
#include "parallel/Parallel.h"

namespace meshprobe {
namespace {

using Encoding = WriteOptions::VtuEncoding;

// VTK's own writer compresses in blocks of this many bytes; a multiple of every value's size,
// so that a block holds whole values.
constexpr std::size_t kBlockBytes = 1 << 15;
// Values filled and encoded at once: a multiple of 3, so that every piece but an array's last
// encodes to base64 without padding.
constexpr std::size_t kPieceValues = 3 << 10;
// Values (or compressed bytes) a chunk that a thread formats: some hundreds of kilobytes.
constexpr std::size_t kChunkValues = 16 * kPieceValues;
constexpr std::size_t kAsciiChunkValues = 1 << 15;
constexpr std::size_t kCompressedChunkBytes = 3 << 16;
constexpr std::size_t kBlocksPerChunk = 8;
// ASCII arrays: values a line.
constexpr std::size_t kValuesPerLine = 12;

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

// A base64 run of its own: VTK's header in front of an array's data.
void writeBase64Run(OutputBuffer& out, const std::vector<std::uint64_t>& words) {
  const std::string_view bytes(reinterpret_cast<const char*>(words.data()),
                               words.size() * sizeof(std::uint64_t));
  std::string text;
  appendBase64(text, bytes);
  out.text(text);
}

void writeBase64Piece(OutputBuffer& out, std::string_view bytes) {
  out.fill(base64Size(bytes.size()), [&](char* at) { return encodeBase64(bytes, at); });
}

// An array of `count` values of T that `fill(begin, end, T* out)` gives a range of.
template <typename T, typename Fill>
struct ValueSource {
  std::size_t count;
  const Fill& fill;

  std::string_view bytesOf(const T* values, std::size_t n) const {
    return {reinterpret_cast<const char*>(values), n * sizeof(T)};
  }
};

template <typename T, typename Fill>
void writeAscii(OutputBuffer& out, const ValueSource<T, Fill>& source) {
  writeInChunks(
      out, source.count, kAsciiChunkValues,
      [&](OutputBuffer& text, std::size_t begin, std::size_t end) {
        T values[kPieceValues];
        for (std::size_t at = begin; at < end; at += kPieceValues) {
          const std::size_t n = std::min(kPieceValues, end - at);
          source.fill(at, at + n, values);
          for (std::size_t i = 0; i < n; ++i) {
            if constexpr (std::is_floating_point_v<T>)
              text.real(values[i]);
            else
              text.integer(static_cast<long long>(values[i]));
            const std::size_t index = at + i + 1;
            text.character(index == source.count || index % kValuesPerLine == 0 ? '\n' : ' ');
          }
        }
      });
}

template <typename T, typename Fill>
void writePlainBase64(OutputBuffer& out, const ValueSource<T, Fill>& source) {
  writeBase64Run(out, {source.count * sizeof(T)});
  writeInChunks(out, source.count, kChunkValues,
                [&](OutputBuffer& text, std::size_t begin, std::size_t end) {
                  T values[kPieceValues];
                  for (std::size_t at = begin; at < end; at += kPieceValues) {
                    const std::size_t n = std::min(kPieceValues, end - at);
                    source.fill(at, at + n, values);
                    writeBase64Piece(text, source.bytesOf(values, n));
                  }
                });
}

// VTK's compressed layout: a header (block count, block size, size of the last block, the
// compressed size of each block) as one run, then the compressed blocks as another. The header
// needs every block's size, so the blocks of one array are compressed (in parallel) before any
// is written; what is held is the compressed array alone. The progress of the write counts the
// array's values as they are compressed, which is most of its time.
template <typename T, typename Fill>
void writeCompressedBase64(OutputBuffer& out, const ValueSource<T, Fill>& source) {
  constexpr std::size_t kBlockValues = kBlockBytes / sizeof(T);
  const std::size_t bytes = source.count * sizeof(T);
  const std::size_t blocks = (bytes + kBlockBytes - 1) / kBlockBytes;
  std::vector<std::string> compressed(blocks);
  parallel::forEachChunk(
      blocks, kBlocksPerChunk, [&](std::size_t first, std::size_t last, std::size_t) {
        const std::unique_ptr<T[]> values(new T[kBlockValues]);
        for (std::size_t block = first; block < last; ++block) {
          const std::size_t begin = block * kBlockValues;
          const std::size_t n = std::min(kBlockValues, source.count - begin);
          source.fill(begin, begin + n, values.get());
          const std::string_view raw = source.bytesOf(values.get(), n);
          uLongf size = compressBound(static_cast<uLong>(raw.size()));
          std::string& into = compressed[block];
          into.resize(size);
          if (compress2(reinterpret_cast<Bytef*>(&into[0]), &size,
                        reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                        Z_DEFAULT_COMPRESSION) != Z_OK)
            throw std::runtime_error("zlib could not compress a data array");
          into.resize(size);
          into.shrink_to_fit();
        }
        if (out.report() != nullptr)
          out.report()->add(std::min(source.count, last * kBlockValues) - first * kBlockValues);
      });
  std::vector<std::uint64_t> header{blocks, kBlockBytes,
                                    bytes - (blocks == 0 ? 0 : (blocks - 1) * kBlockBytes)};
  std::vector<std::size_t> starts{0};  // of each block in the compressed bytes
  for (const std::string& block : compressed) {
    header.push_back(block.size());
    starts.push_back(starts.back() + block.size());
  }
  writeBase64Run(out, header);
  writeInChunks(
      out, starts.back(), kCompressedChunkBytes,
      [&](OutputBuffer& text, std::size_t begin, std::size_t end) {
        constexpr std::size_t kPieceBytes = 8 * kPieceValues;
        char piece[kPieceBytes];
        std::size_t block =
            static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), begin) -
                                     starts.begin()) -
            1;
        for (std::size_t at = begin; at < end;) {
          const std::size_t n = std::min(kPieceBytes, end - at);
          for (std::size_t filled = 0; filled < n;) {
            while (at + filled >= starts[block + 1]) ++block;
            const std::size_t from = at + filled - starts[block];
            const std::size_t take = std::min(n - filled, compressed[block].size() - from);
            std::memcpy(piece + filled, compressed[block].data() + from, take);
            filled += take;
          }
          writeBase64Piece(text, std::string_view(piece, n));
          at += n;
        }
      },
      0);
}

class VtuWriter {
 public:
  VtuWriter(const Mesh& mesh, std::ostream& out, const WriteOptions& options)
      : mesh_(mesh), cells_(mesh, options.boundary, "VTU"), out_(out), options_(options) {
    requireDataArrays(mesh, options, "VTU");
  }

  void write() {
    parallel::ProgressReport report(options_.progress, arrayValues());
    out_.reportTo(&report);
    out_.text("<?xml version=\"1.0\"?>\n");
    out_.text(
        "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" "
        "header_type=\"UInt64\"");
    if (options_.vtuEncoding == Encoding::Compressed)
      out_.text(" compressor=\"vtkZLibDataCompressor\"");
    out_.text(">\n  <UnstructuredGrid>\n    <Piece NumberOfPoints=\"");
    out_.integer(static_cast<long long>(points())).text("\" NumberOfCells=\"");
    out_.integer(static_cast<long long>(cells_.cellCount())).text("\">\n");
    writePointData();
    writeCellData();
    out_.text("      <Points>\n");
    writeCopied("Points", mesh_.coordinates.data() + 3, 3 * points(), 3);
    out_.text("      </Points>\n      <Cells>\n");
    writeCells();
    out_.text("      </Cells>\n    </Piece>\n  </UnstructuredGrid>\n</VTKFile>\n");
    out_.flush();
    report.finish();
  }

 private:
  std::size_t points() const { return mesh_.nodeCount() - 1; }

  // The values of every array, which the progress of the write counts: per point summit, the
  // point data and three coordinates; per cell material, border, group where written, the cell
  // data, offset and type; and the connectivity.
  std::uint64_t arrayValues() const {
    const std::uint64_t pointArrays = 4 + options_.pointData.size();
    const std::uint64_t cellArrays = 4 + (cells_.writesGroups() ? 1 : 0) + options_.cellData.size();
    return pointArrays * points() + cellArrays * cells_.cellCount() + cells_.connectivitySize();
  }

  void writePointData() {
    out_.text("      <PointData>\n");
    writeCopied("summit", mesh_.summits.data() + 1, points(), 1);
    for (const DataArray& array : options_.pointData) {
      writeData(array, points(), [&](std::size_t begin, std::size_t end, auto* out) {
        for (std::size_t k = begin; k < end; ++k)
          *out++ = static_cast<std::remove_reference_t<decltype(*out)>>(array.values[k]);
      });
    }
    out_.text("      </PointData>\n");
  }

  void writeCellData() {
    out_.text("      <CellData>\n");
    writeTags("material", [](int dimension, std::int32_t tag) { return dimension == 3 ? tag : 0; });
    writeTags("border", [](int dimension, std::int32_t tag) { return dimension == 2 ? tag : 0; });
    if (cells_.writesGroups()) writeTags("group", [](int, std::int32_t tag) { return tag; });
    for (const DataArray& array : options_.cellData) {
      writeData(array, cells_.cellCount(), [&](std::size_t begin, std::size_t end, auto* out) {
        cells_.forCells(begin, end, [&](int dimension, std::size_t record, CellKind) {
          *out++ = static_cast<std::remove_reference_t<decltype(*out)>>(
              array.cellValue(dimension, record));
        });
      });
    }
    out_.text("      </CellData>\n");
  }

  template <typename TagOf>
  void writeTags(const char* name, const TagOf& tagOf) {
    const auto fill = [&](std::size_t begin, std::size_t end, std::int32_t* out) {
      cells_.forCells(begin, end, [&](int dimension, std::size_t record, CellKind) {
        *out++ = tagOf(dimension, mesh_.tags(dimension)[record]);
      });
    };
    writeArray<std::int32_t>(name, 1, cells_.cellCount(), fill);
  }

  // Connectivity and offsets as Int32 wherever every value fits, which VTK and meshio read as
  // they read Int64: a third of a large mesh's file less to format, write and sync.
  void writeCells() {
    const auto int32Max = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    if (points() <= int32Max && cells_.connectivitySize() <= int32Max)
      return writeCellsAs<std::int32_t>();
    writeCellsAs<std::int64_t>();
  }

  template <typename Id>
  void writeCellsAs() {
    writeArray<Id>("connectivity", 1, cells_.connectivitySize(),
                   [&](std::size_t begin, std::size_t end, Id* out) {
                     cells_.forEntries(
                         begin, end, [&](std::int64_t point) { *out++ = static_cast<Id>(point); });
                   });
    writeArray<Id>("offsets", 1, cells_.cellCount(),
                   [&](std::size_t begin, std::size_t end, Id* out) {
                     for (std::size_t cell = begin; cell < end; ++cell)
                       *out++ = static_cast<Id>(cells_.endOf(cell));
                   });
    writeArray<std::uint8_t>("types", 1, cells_.cellCount(),
                             [&](std::size_t begin, std::size_t end, std::uint8_t* out) {
                               cells_.forCells(begin, end, [&](int, std::size_t, CellKind kind) {
                                 *out++ = static_cast<std::uint8_t>(cellKind(kind).vtkType);
                               });
                             });
  }

  // A data array of the caller's, in the type that it names; `fill` is generic in the type.
  template <typename Fill>
  void writeData(const DataArray& array, std::size_t count, const Fill& fill) {
    switch (array.type) {
      case DataArray::Type::Int32:
        return writeArray<std::int32_t>(array.name.c_str(), 1, count, fill);
      case DataArray::Type::Int64:
        return writeArray<std::int64_t>(array.name.c_str(), 1, count, fill);
      case DataArray::Type::UInt8:
        return writeArray<std::uint8_t>(array.name.c_str(), 1, count, fill);
    }
  }

  // An array that the mesh holds as it is written.
  template <typename T>
  void writeCopied(const char* name, const T* values, std::size_t count, int components) {
    writeArray<T>(name, components, count, [&](std::size_t begin, std::size_t end, T* out) {
      std::copy(values + begin, values + end, out);
    });
  }

  template <typename T, typename Fill>
  void writeArray(const char* name, int components, std::size_t count, const Fill& fill) {
    out_.text("        <DataArray type=\"").text(vtkTypeName<T>()).text("\" Name=\"").text(name);
    if (components != 1) out_.text("\" NumberOfComponents=\"").integer(components);
    const ValueSource<T, Fill> source{count, fill};
    switch (options_.vtuEncoding) {
      case Encoding::Ascii:
        out_.text("\" format=\"ascii\">\n");
        writeAscii(out_, source);
        break;
      case Encoding::Base64:
        out_.text("\" format=\"binary\">\n");
        writePlainBase64(out_, source);
        out_.character('\n');
        break;
      case Encoding::Compressed:
        out_.text("\" format=\"binary\">\n");
        writeCompressedBase64(out_, source);
        out_.character('\n');
        break;
    }
    out_.text("        </DataArray>\n");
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
