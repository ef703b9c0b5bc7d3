#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/OutputBuffer.h"
#include "meshprobe/Mesh.h"

namespace meshprobe {

// The shortest text that reads back to the same double (std::to_chars without a precision), as
// the writers write coordinates: "0.1", "1e-07", "-0".
std::string numberText(double value);

// A count with its digits in groups of three, as messages and reports give counts: "12,308".
std::string groupedDigits(std::int64_t value);

// Rows a chunk of a section that the writers format in parallel: about a megabyte of text.
constexpr std::size_t kRowGrain = std::size_t{1} << 14;

// Rows of the whitespace formats (ANEU, NEU): "x y z" for nodes 1 to nodeCount() - 1, the
// placeholder row left out; and "TAG ID ID ..." for every record of `table` with its tag, padded
// to `width` ids by repeating the record's first id (a triangle in a format of four-id records).
void writeNodeRows(OutputBuffer& out, const Mesh& mesh);
void writeTaggedRows(OutputBuffer& out, const IdTable& table, const std::vector<std::int32_t>& tags,
                     std::size_t width);
// The rows of a mesh's node, element and boundary sections (ANEU, NEU, TetGen), which the
// progress of their writes counts.
std::uint64_t sectionRows(const Mesh& mesh);

}  // namespace meshprobe
