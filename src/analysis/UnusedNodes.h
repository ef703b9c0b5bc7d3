#pragma once

#include <cstdint>

#include "meshprobe/Mesh.h"

namespace meshprobe {

// Nodes 1 to N that no element or boundary element names, for info's and check's reports.
std::int64_t unusedNodeCount(const Mesh& mesh);

}  // namespace meshprobe
