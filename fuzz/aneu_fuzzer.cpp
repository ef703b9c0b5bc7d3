// libFuzzer target: every input is read as an ANEU mesh file.
#include <cstddef>
#include <cstdint>

#include "MeshFuzzing.h"
#include "meshprobe/AneuMeshLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  AneuMeshLoader loader;
  meshfuzz::loadAndExercise(loader, data, size);
  return 0;
}
