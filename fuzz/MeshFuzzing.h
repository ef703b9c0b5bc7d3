#pragma once

#include <cstddef>
#include <cstdint>

class MeshLoader;

namespace meshfuzz {

// Loads `size` bytes of `data` as a mesh file with `loader`, a fresh reader, and then exercises
// every operation of the store on what was loaded (also after a load that failed part-way: the
// records read until then stay). The documented error types of the readers and of the store
// operations are expected; anything else, and every result that contradicts what the operation
// promises, aborts, which libFuzzer reports as a finding.
void loadAndExercise(MeshLoader& loader, const std::uint8_t* data, std::size_t size);

}  // namespace meshfuzz
