/*
 * Decides which cells of a mesh a format can hold and what becomes of the rest. The format's row
 * in the table of formats supplies the rule, formatHolds applies it to one kind, and cellsNotHeld
 * counts a mesh's records against it. With that count a caller either refuses the mesh in a
 * message that names the cells, or drops the records and learns what was lost.
 */
#include "meshprobe/HeldCells.h"

#include <algorithm>
#include <stdexcept>

#include "formats/TextOutput.h"

namespace meshprobe {
namespace {

using OtherKinds = CellsHeld::OtherKinds;

// What a format holds, as its refusal says it.
std::string heldText(Format format) {
  switch (formatRow(format).holds.otherKinds) {
    case OtherKinds::None:
      return "tetrahedra and triangles";
    case OtherKinds::Vtk:
      return "the cells that VTK has";
    case OtherKinds::All:
      break;
  }
  return "every kind of cell";
}

// The singular of a kind's name in counts of one: "1 prism", "1 10-node tetrahedron".
std::string countedName(const CellKindInfo& info, std::int64_t count) {
  // A count of 0 takes the plural too, so only exactly 1 reaches the endings below.
  if (count != 1) return info.plural;
  const std::string plural = info.plural;
  if (plural.size() > 2 && plural.compare(plural.size() - 2, 2, "ra") == 0)
    return plural.substr(0, plural.size() - 1) + "on";  // tetrahedra, hexahedra
  if (plural.size() > 4 && plural.compare(plural.size() - 4, 4, "ices") == 0)
    return plural.substr(0, plural.size() - 4) + "ex";  // vertices
  return plural.substr(0, plural.size() - 1);
}

}  // namespace

// Triangles and tetrahedra pass for every format, the quadratic ones included: whether a format
// takes quadratic records is a separate question, put by requireQuadraticHeld.
bool formatHolds(Format format, CellKind kind) {
  const bool tetrahedraAndTriangles = kind == CellKind::Tetrahedron ||
                                      kind == CellKind::Tetrahedron10 ||
                                      kind == CellKind::Triangle || kind == CellKind::Triangle6;
  if (tetrahedraAndTriangles) return true;
  switch (formatRow(format).holds.otherKinds) {
    case OtherKinds::None:
      return false;
    case OtherKinds::Vtk:
      return cellKind(kind).vtkType != 0;
    case OtherKinds::All:
      break;
  }
  return true;
}

// Runs from volume cells down to lowestDimension inclusive, so the losses are listed with the
// highest dimension first.
std::vector<CellCount> cellsNotHeld(const Mesh& mesh, Format format, int lowestDimension) {
  std::vector<CellCount> lost;
  for (int dimension = 3; dimension >= lowestDimension; --dimension) {
    const KindCounts counts = countKinds(mesh, dimension);
    for (const CellKindInfo& info : cellKinds()) {
      if (info.dimension != dimension || formatHolds(format, info.kind)) continue;
      if (counts.of(info.kind) > 0) lost.push_back({info.kind, counts.of(info.kind)});
    }
  }
  return lost;
}

std::string describeCounts(const std::vector<CellCount>& counts) {
  std::string text;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i > 0) text += i + 1 == counts.size() ? " and " : ", ";
    text += groupedDigits(counts[i].count) + " " +
            countedName(cellKind(counts[i].kind), counts[i].count);
  }
  return text;
}

void requireVolumeCellsHeld(const Mesh& mesh, Format format) {
  // The limit of 2 confines the refusal to volume and surface cells: lines and points that the
  // format lacks do not stop a write.
  const std::vector<CellCount> lost = cellsNotHeld(mesh, format, 2);
  if (lost.empty()) return;
  throw std::invalid_argument(std::string(formatRow(format).title) + " holds " + heldText(format) +
                              "; this mesh also has " + describeCounts(lost));
}

std::vector<CellCount> dropCellsNotHeld(Mesh& mesh, Format format) {
  std::vector<CellCount> lost = cellsNotHeld(mesh, format);
  if (lost.empty()) return lost;
  for (int dimension = 3; dimension >= 0; --dimension) {
    const IdTable& table = mesh.cells(dimension);
    const std::vector<std::int32_t>& tags = mesh.tags(dimension);
    const std::vector<CellKind> kinds = recordKinds(mesh, dimension);
    std::size_t first = 0;
    while (first < table.size() && !formatHolds(format, kinds[first])) ++first;
    // The new table takes the width of the first record that stays, because the old width need not
    // suit the kinds that are left. When no record stays it keeps the old width, with a negative
    // one raised to 0.
    IdTable kept(first < table.size() ? static_cast<std::int32_t>(table.length(first))
                                      : std::max(table.width(), 0));
    std::vector<std::int32_t> keptTags;
    for (std::size_t r = first; r < table.size(); ++r) {
      // A record and its tag are kept or skipped together, so that the two tables stay parallel.
      if (!formatHolds(format, kinds[r])) continue;
      kept.append(table[r]);
      keptTags.push_back(tags[r]);
    }
    mesh.cells(dimension) = std::move(kept);
    mesh.tags(dimension) = std::move(keptTags);
  }
  markSummits(mesh);
  return lost;
}

}  // namespace meshprobe
