// The compact mesh as legacy VTK 4.2, the form that VTK and ParaView of every version read:
// POINTS, CELLS (each cell its number of points, then their indices), CELL_TYPES, the cell data
// material and border (and group, where lines or vertices have one) as one FIELD, the point
// data summit. The cells are those of the VTU writer.
// BINARY writes the same values big-endian, each block behind the line end of its keyword line.
#include <cstdint>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "formats/ChunkedOutput.h"
#include "formats/FormatModules.h"
#include "formats/OutputBuffer.h"
#include "formats/TextOutput.h"
#include "formats/vtk/VtkCells.h"
#include "input/BinaryCursor.h"

namespace meshprobe {
namespace {

// Values a chunk that a thread formats, and values filled at once.
constexpr std::size_t kChunkValues = 1 << 15;
constexpr std::size_t kPieceValues = 1 << 10;

class LegacyVtkWriter {
 public:
  LegacyVtkWriter(const Mesh& mesh, std::ostream& out, const WriteOptions& options)
      : mesh_(mesh),
        cells_(mesh, options.boundary, "VTK"),
        out_(out),
        binary_(options.binary),
        progress_(options.progress) {
    // Before 5.0 a cell list is counted in 32-bit integers.
    const std::uint64_t listSize = listLength();
    if (listSize > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      throw std::invalid_argument("cannot write VTK: a cell list of " + std::to_string(listSize) +
                                  " values, more than legacy VTK 4.2 counts");
  }

  void write() {
    parallel::ProgressReport report(progress_, sectionItems());
    out_.reportTo(&report);
    out_.text("# vtk DataFile Version 4.2\nmeshprobe mesh\n");
    out_.text(binary_ ? "BINARY\n" : "ASCII\n");
    out_.text("DATASET UNSTRUCTURED_GRID\n");
    writePoints();
    writeCells();
    writeCellData();
    writePointData();
    out_.flush();
    report.finish();
  }

 private:
  std::size_t points() const { return mesh_.nodeCount() - 1; }
  // Each cell its number of points, then their indices.
  std::size_t listLength() const { return cells_.connectivitySize() + cells_.cellCount(); }
  // The items of the sections, which the progress of the write counts: three coordinates and
  // the summit of every point; the record, type and fields (material, border, group where
  // written) of every cell.
  std::uint64_t sectionItems() const {
    const std::uint64_t perCell = 4 + (cells_.writesGroups() ? 1 : 0);
    return 4 * points() + perCell * cells_.cellCount();
  }

  // Point k - 1 is node k: the placeholder node is not a point.
  void writePoints() {
    out_.text("POINTS ").integer(static_cast<long long>(points())).text(" double\n");
    const double* const coordinates = mesh_.coordinates.data() + 3;
    writeValues<double>(3 * points(), 3, [&](std::size_t begin, std::size_t end, double* out) {
      std::copy(coordinates + begin, coordinates + end, out);
    });
  }

  void writeCells() {
    const std::size_t cells = cells_.cellCount();
    out_.text("CELLS ").integer(static_cast<long long>(cells)).character(' ');
    out_.integer(static_cast<long long>(listLength())).character('\n');
    writeInChunks(
        out_, cells, kRowGrain, [&](OutputBuffer& out, std::size_t begin, std::size_t end) {
          std::int32_t ids[kMaxCellNodes];
          cells_.forCells(begin, end, [&](int dimension, std::size_t record, CellKind kind) {
            const int nodes = cellKind(kind).nodes;
            toVtkOrder(kind, mesh_.cells(dimension)[record].data(), ids);
            if (binary_) {
              out.raw(BinaryCursor::swapped(static_cast<std::int32_t>(nodes)));
              for (int k = 0; k < nodes; ++k) out.raw(BinaryCursor::swapped(ids[k] - 1));
              return;
            }
            out.integer(nodes);
            for (int k = 0; k < nodes; ++k) out.character(' ').integer(ids[k] - 1);
            out.character('\n');
          });
        });
    if (binary_ && listLength() > 0) out_.character('\n');
    out_.text("CELL_TYPES ").integer(static_cast<long long>(cells)).character('\n');
    writeValues<std::int32_t>(cells, 1, [&](std::size_t begin, std::size_t end, std::int32_t* out) {
      cells_.forCells(begin, end,
                      [&](int, std::size_t, CellKind kind) { *out++ = cellKind(kind).vtkType; });
    });
  }

  void writeCellData() {
    if (cells_.cellCount() == 0) return;
    out_.text("CELL_DATA ").integer(static_cast<long long>(cells_.cellCount()));
    out_.text("\nFIELD FieldData ").integer(cells_.writesGroups() ? 3 : 2).character('\n');
    writeField("material",
               [](int dimension, std::int32_t tag) { return dimension == 3 ? tag : 0; });
    writeField("border", [](int dimension, std::int32_t tag) { return dimension == 2 ? tag : 0; });
    if (cells_.writesGroups()) writeField("group", [](int, std::int32_t tag) { return tag; });
  }

  template <typename TagOf>
  void writeField(const char* name, const TagOf& tagOf) {
    const std::size_t cells = cells_.cellCount();
    out_.text(name).text(" 1 ").integer(static_cast<long long>(cells)).text(" int\n");
    writeValues<std::int32_t>(
        cells, 12, [&](std::size_t begin, std::size_t end, std::int32_t* out) {
          cells_.forCells(begin, end, [&](int dimension, std::size_t record, CellKind) {
            *out++ = tagOf(dimension, mesh_.tags(dimension)[record]);
          });
        });
  }

  void writePointData() {
    if (points() == 0) return;
    out_.text("POINT_DATA ").integer(static_cast<long long>(points()));
    out_.text("\nSCALARS summit unsigned_char 1\nLOOKUP_TABLE default\n");
    const std::uint8_t* const summits = mesh_.summits.data() + 1;
    writeValues<std::uint8_t>(points(), 12,
                              [&](std::size_t begin, std::size_t end, std::uint8_t* out) {
                                std::copy(summits + begin, summits + end, out);
                              });
  }

  // `count` values that `fill(begin, end, T* out)` gives: ASCII `perLine` values a line;
  // binary big-endian, then a line end.
  template <typename T, typename Fill>
  void writeValues(std::size_t count, std::size_t perLine, const Fill& fill) {
    writeInChunks(out_, count, kChunkValues,
                  [&](OutputBuffer& out, std::size_t begin, std::size_t end) {
                    T values[kPieceValues];
                    for (std::size_t at = begin; at < end; at += kPieceValues) {
                      const std::size_t n = std::min(kPieceValues, end - at);
                      fill(at, at + n, values);
                      for (std::size_t i = 0; i < n; ++i) {
                        if (binary_) {
                          out.raw(BinaryCursor::swapped(values[i]));
                          continue;
                        }
                        if constexpr (std::is_floating_point_v<T>)
                          out.real(values[i]);
                        else
                          out.integer(static_cast<long long>(values[i]));
                        const std::size_t index = at + i + 1;
                        out.character(index == count || index % perLine == 0 ? '\n' : ' ');
                      }
                    }
                  });
    if (binary_ && count > 0) out_.character('\n');
  }

  const Mesh& mesh_;
  const vtk::GridCells cells_;
  OutputBuffer out_;
  const bool binary_;
  const ProgressHook& progress_;
};

}  // namespace

void writeVtk(const Mesh& mesh, std::ostream& out, const WriteOptions& options) {
  LegacyVtkWriter(mesh, out, options).write();
}

}  // namespace meshprobe
