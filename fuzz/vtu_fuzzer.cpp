// libFuzzer target: every input is read as a VTK XML UnstructuredGrid (.vtu).
#include <cstddef>
#include <cstdint>

#include "VtkFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  meshfuzz::readVtuAndExercise(data, size);
  return 0;
}
