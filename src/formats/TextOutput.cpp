/*
 * Formats numbers and table rows as text. The two row writers hand writeInChunks a row count and a
 * callback that formats any range of rows into the buffer it is given, so a row depends on its own
 * index alone.
 */
#include "formats/TextOutput.h"

#include <charconv>

#include "formats/ChunkedOutput.h"

namespace meshprobe {

// Commas go in from the right, so offsets still to be visited stay valid; the sign is not counted:
// -12308 gives "-12,308" and -123 stays as it is.
std::string groupedDigits(std::int64_t value) {
  std::string digits = std::to_string(value);
  const std::size_t sign = value < 0 ? 1 : 0;
  for (std::size_t at = digits.size(); at > sign + 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string numberText(double value) {
  char digits[32];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Needs at least the placeholder row, because the unsigned nodeCount() - 1 would wrap at 0.
void writeNodeRows(OutputBuffer& out, const Mesh& mesh) {
  writeInChunks(out, mesh.nodeCount() - 1, kRowGrain,
                [&](OutputBuffer& rows, std::size_t begin, std::size_t end) {
                  // Chunks count rows from 0 and ids start at 1, so rows 0 to 9 are nodes 1 to 10.
                  for (std::size_t id = begin + 1; id <= end; ++id) {
                    const double* point = mesh.point(id);
                    rows.real(point[0]).character(' ').real(point[1]).character(' ');
                    rows.real(point[2]).character('\n');
                  }
                });
}

std::uint64_t sectionRows(const Mesh& mesh) {
  return mesh.nodeCount() - 1 + mesh.elements.size() + mesh.boundary.size();
}

void writeTaggedRows(OutputBuffer& out, const IdTable& table, const std::vector<std::int32_t>& tags,
                     std::size_t width) {
  writeInChunks(
      out, table.size(), kRowGrain, [&](OutputBuffer& rows, std::size_t begin, std::size_t end) {
        for (std::size_t record = begin; record < end; ++record) {
          const Span<std::int32_t> ids = table[record];
          rows.integer(tags[record]);
          for (const std::int32_t id : ids) rows.character(' ').integer(id);
          // With width 4, ids 5 6 7 become 5 6 7 5; an empty record has no id to repeat and stays
          // a lone tag.
          for (std::size_t padding = ids.size(); padding < width && !ids.empty(); ++padding)
            rows.character(' ').integer(ids[0]);
          rows.character('\n');
        }
      });
}

}  // namespace meshprobe
