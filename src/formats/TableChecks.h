#pragma once

#include <string>

#include "meshprobe/Mesh.h"

namespace meshprobe {

// The checks that every writer makes before it writes anything, so that a mesh that the format
// cannot hold leaves no partial file. Each throws std::invalid_argument naming `format`.

// The tables fit one another: three coordinates per node row, all of them finite (no text of a
// number format reads back "nan" or "inf"), one material per element, one border per boundary
// element.
void requireConsistentTables(const Mesh& mesh, const std::string& format);

// Every record of `table` holds the same number of ids, which is returned; `what` names the
// records ("element", "boundary element") in the message. An empty table gives its width.
std::size_t requireUniformWidth(const IdTable& table, const std::string& format,
                                const std::string& what);

}  // namespace meshprobe
