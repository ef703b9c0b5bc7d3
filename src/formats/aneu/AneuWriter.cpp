/*
 * Writes a mesh as ANEU text: nodes, then elements with their materials, then boundary elements
 * with their borders, the order in which the reader expects them. The table checks and both widths
 * come before the output buffer exists, so they precede any text. One buffer then carries all
 * sections to the stream.
 */
#include <ostream>

#include "formats/FormatModules.h"
#include "formats/TableChecks.h"
#include "formats/TextOutput.h"

namespace meshprobe {

namespace {

// Every ANEU section header is the record count and the values per record; nodes always
// carry three coordinates.
void writeHeader(OutputBuffer& text, std::size_t count, std::size_t width) {
  text.integer(static_cast<long long>(count)).character(' ');
  text.integer(static_cast<long long>(width)).character('\n');
}

void writeNodeSection(OutputBuffer& text, const Mesh& mesh) {
  // Node ids start at 1 and entry 0 stands for no node, so a nodeCount() of 5 gives the header "4
  // 3".
  writeHeader(text, mesh.nodeCount() - 1, 3);
  writeNodeRows(text, mesh);
}

void writeRecordSection(OutputBuffer& text, const IdTable& table,
                        const std::vector<std::int32_t>& tags, std::size_t width) {
  writeHeader(text, table.size(), width);
  writeTaggedRows(text, table, tags, width);
}

}  // namespace

void writeAneu(const Mesh& mesh, std::ostream& out, const ProgressHook& progress) {
  requireConsistentTables(mesh, "ANEU");
  // A section's header has one width for all its records, so a table mixing triangles and
  // quadrilaterals has no ANEU form.
  const std::size_t elementWidth = requireUniformWidth(mesh.elements, "ANEU", "element");
  const std::size_t boundaryWidth = requireUniformWidth(mesh.boundary, "ANEU", "boundary element");
  parallel::ProgressReport report(progress, sectionRows(mesh));
  OutputBuffer text(out);
  text.reportTo(&report);
  writeNodeSection(text, mesh);
  writeRecordSection(text, mesh.elements, mesh.materials, elementWidth);
  writeRecordSection(text, mesh.boundary, mesh.borders, boundaryWidth);
  text.flush();
  report.finish();
}

}  // namespace meshprobe
