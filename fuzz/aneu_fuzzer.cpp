// libFuzzer target: every input is read as an ANEU mesh file, by the store and the compact mesh.
#include <cstddef>
#include <cstdint>

#include "MeshFuzzing.h"
#include "formats/FormatModules.h"
#include "meshprobe/AneuMeshLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  AneuMeshLoader loader;
  meshfuzz::loadAndExercise(loader, meshprobe::readAneu, data, size);
  return 0;
}
