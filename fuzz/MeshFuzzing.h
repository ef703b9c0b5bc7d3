#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "meshprobe/Mesh.h"

class MeshLoader;

namespace meshfuzz {

// Loads `size` bytes of `data` as a mesh file with `loader`, a fresh reader, and then exercises
// every operation of the store on what was loaded (also after a load that failed part-way: the
// records read until then stay). The documented error types of the readers and of the store
// operations are expected; anything else, and every result that contradicts what the operation
// promises, aborts, which libFuzzer reports as a finding.
//
// The same bytes are also read by `readCompact`, the compact mesh's reader of the format, which
// must refuse exactly the inputs that the store's reader refuses, with the same error, and
// otherwise give the store's tables; its queries, adjacency, refinement, geometry and
// conversions must agree with the store's.
using CompactReader = meshprobe::Mesh (*)(const std::string& path);
void loadAndExercise(MeshLoader& loader, CompactReader readCompact, const std::uint8_t* data,
                     std::size_t size);

}  // namespace meshfuzz
