#include <ostream>
#include <stdexcept>

#include "formats/FormatModules.h"
#include "formats/TableChecks.h"
#include "formats/TextOutput.h"

namespace meshprobe {

namespace {

// Every NEU element and boundary record holds four node ids.
constexpr std::size_t kRecordWidth = 4;
// A boundary triangle fills its fourth place with its first id again, as meshgen writes it:
// the border's node set stays exact.
constexpr std::size_t kTriangleWidth = 3;

void requireNeuWidths(const Mesh& mesh) {
  const std::size_t elementWidth = requireUniformWidth(mesh.elements, "NEU", "element");
  if (!mesh.elements.empty() && elementWidth != kRecordWidth) {
    throw std::invalid_argument(
        "cannot write NEU: its elements hold 4 node ids, these hold " +
        std::to_string(elementWidth) +
        (elementWidth > kRecordWidth ? " (NEU cannot hold quadratic elements)" : ""));
  }
  const std::size_t boundaryWidth = requireUniformWidth(mesh.boundary, "NEU", "boundary element");
  if (!mesh.boundary.empty() && boundaryWidth != kRecordWidth && boundaryWidth != kTriangleWidth) {
    throw std::invalid_argument(
        "cannot write NEU: its boundary elements hold 3 or 4 node ids, these hold " +
        std::to_string(boundaryWidth) +
        (boundaryWidth > kRecordWidth ? " (NEU cannot hold quadratic elements)" : ""));
  }
}

// The header of a section is its record count alone; the node count includes the placeholder
// node, so one row fewer follows.
void writeHeader(OutputBuffer& text, std::size_t count) {
  text.integer(static_cast<long long>(count)).character('\n');
}

}  // namespace

void writeNeu(const Mesh& mesh, std::ostream& out, const ProgressHook& progress) {
  requireConsistentTables(mesh, "NEU");
  requireNeuWidths(mesh);
  parallel::ProgressReport report(progress, sectionRows(mesh));
  OutputBuffer text(out);
  text.reportTo(&report);
  writeHeader(text, mesh.nodeCount());
  writeNodeRows(text, mesh);
  writeHeader(text, mesh.elements.size());
  writeTaggedRows(text, mesh.elements, mesh.materials, kRecordWidth);
  writeHeader(text, mesh.boundary.size());
  writeTaggedRows(text, mesh.boundary, mesh.borders, kRecordWidth);
  text.flush();
  report.finish();
}

}  // namespace meshprobe
