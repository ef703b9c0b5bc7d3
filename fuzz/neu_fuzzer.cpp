// libFuzzer target: every input is read as a NEU mesh file.
#include <cstddef>
#include <cstdint>

#include "MeshFuzzing.h"
#include "formats/FormatModules.h"
#include "meshprobe/NeuMeshLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  NeuMeshLoader loader;
  meshfuzz::loadAndExercise(loader, meshprobe::readNeu, data, size);
  return 0;
}
