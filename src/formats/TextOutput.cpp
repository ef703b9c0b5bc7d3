#include "formats/TextOutput.h"

#include <charconv>

namespace meshprobe {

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

void writeNodeRows(OutputBuffer& out, const Mesh& mesh) {
  for (std::size_t id = 1; id < mesh.nodeCount(); ++id) {
    const double* point = mesh.point(id);
    out.real(point[0]).character(' ').real(point[1]).character(' ').real(point[2]);
    out.character('\n');
  }
}

void writeTaggedRows(OutputBuffer& out, const IdTable& table, const std::vector<std::int32_t>& tags,
                     std::size_t width) {
  for (std::size_t record = 0; record < table.size(); ++record) {
    const Span<std::int32_t> ids = table[record];
    out.integer(tags[record]);
    for (const std::int32_t id : ids) out.character(' ').integer(id);
    for (std::size_t padding = ids.size(); padding < width && !ids.empty(); ++padding)
      out.character(' ').integer(ids[0]);
    out.character('\n');
  }
}

}  // namespace meshprobe
