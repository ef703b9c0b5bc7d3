// libFuzzer target: every input is read as a legacy VTK file (.vtk).
#include <cstddef>
#include <cstdint>

#include "VtkFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  meshfuzz::readVtkAndExercise(data, size);
  return 0;
}
