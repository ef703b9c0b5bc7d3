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

#include "input/BinaryCursor.h"
#include "formats/FormatModules.h"
#include "formats/OutputBuffer.h"
#include "formats/vtk/VtkCells.h"

namespace meshprobe {
namespace {

class LegacyVtkWriter {
 public:
  LegacyVtkWriter(const Mesh& mesh, std::ostream& out, const WriteOptions& options)
      : mesh_(mesh),
        cells_(vtk::gridCellsOf(mesh, options.boundary, "VTK")),
        out_(out),
        binary_(options.binary) {
    // Before 5.0 a cell list is counted in 32-bit integers.
    const std::uint64_t listSize = cells_.connectivity.size() + cells_.types.size();
    if (listSize > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      throw std::invalid_argument("cannot write VTK: a cell list of " + std::to_string(listSize) +
                                  " values, more than legacy VTK 4.2 counts");
  }

  void write() {
    out_.text("# vtk DataFile Version 4.2\nmeshprobe mesh\n");
    out_.text(binary_ ? "BINARY\n" : "ASCII\n");
    out_.text("DATASET UNSTRUCTURED_GRID\n");
    writePoints();
    writeCells();
    writeCellData();
    writePointData();
    out_.flush();
  }

 private:
  // Point k - 1 is node k: the placeholder node is not a point.
  void writePoints() {
    const auto points = static_cast<long long>(mesh_.nodeCount() - 1);
    out_.text("POINTS ").integer(points).text(" double\n");
    writeValues(mesh_.coordinates.data() + 3, static_cast<std::size_t>(points) * 3, 3);
  }

  void writeCells() {
    const std::size_t cells = cells_.types.size();
    out_.text("CELLS ").integer(static_cast<long long>(cells)).character(' ');
    out_.integer(static_cast<long long>(cells + cells_.connectivity.size())).character('\n');
    std::vector<std::int32_t> list;
    list.reserve(cells + cells_.connectivity.size());
    std::int64_t begin = 0;
    for (const std::int64_t end : cells_.offsets) {
      list.push_back(static_cast<std::int32_t>(end - begin));
      for (std::int64_t k = begin; k < end; ++k)
        list.push_back(static_cast<std::int32_t>(cells_.connectivity[static_cast<std::size_t>(k)]));
      begin = end;
    }
    writeRecords(list, cells_.offsets);
    out_.text("CELL_TYPES ").integer(static_cast<long long>(cells)).character('\n');
    const std::vector<std::int32_t> types(cells_.types.begin(), cells_.types.end());
    writeValues(types.data(), types.size(), 1);
  }

  void writeCellData() {
    if (cells_.types.empty()) return;
    const auto cells = static_cast<long long>(cells_.types.size());
    out_.text("CELL_DATA ").integer(cells).text("\nFIELD FieldData ");
    out_.integer(cells_.writesGroups ? 3 : 2).character('\n');
    writeField("material", cells_.materials);
    writeField("border", cells_.borders);
    if (cells_.writesGroups) writeField("group", cells_.groups);
  }

  void writeField(const char* name, const std::vector<std::int32_t>& values) {
    out_.text(name).text(" 1 ").integer(static_cast<long long>(values.size())).text(" int\n");
    writeValues(values.data(), values.size(), 12);
  }

  void writePointData() {
    const auto points = static_cast<long long>(mesh_.nodeCount() - 1);
    if (points == 0) return;
    out_.text("POINT_DATA ").integer(points).text("\nSCALARS summit unsigned_char 1\n");
    out_.text("LOOKUP_TABLE default\n");
    writeValues(mesh_.summits.data() + 1, static_cast<std::size_t>(points), 12);
  }

  // ASCII: `perLine` values a line; binary: big-endian, then a line end.
  template <typename T>
  void writeValues(const T* values, std::size_t count, std::size_t perLine) {
    for (std::size_t i = 0; i < count; ++i) {
      if (binary_) {
        out_.raw(BinaryCursor::swapped(values[i]));
        continue;
      }
      if constexpr (std::is_floating_point_v<T>)
        out_.real(values[i]);
      else
        out_.integer(static_cast<long long>(values[i]));
      out_.character(i + 1 == count || (i + 1) % perLine == 0 ? '\n' : ' ');
    }
    if (binary_ && count > 0) out_.character('\n');
  }

  // The cell list, one cell a line in ASCII.
  void writeRecords(const std::vector<std::int32_t>& list, const std::vector<std::int64_t>& ends) {
    if (binary_) return writeValues(list.data(), list.size(), 1);
    std::size_t at = 0;
    std::int64_t begin = 0;
    for (const std::int64_t end : ends) {
      const auto length = static_cast<std::size_t>(end - begin) + 1;
      writeValues(list.data() + at, length, length);
      at += length;
      begin = end;
    }
  }

  const Mesh& mesh_;
  const vtk::GridCells cells_;
  OutputBuffer out_;
  const bool binary_;
};

}  // namespace

void writeVtk(const Mesh& mesh, std::ostream& out, const WriteOptions& options) {
  LegacyVtkWriter(mesh, out, options).write();
}

}  // namespace meshprobe
