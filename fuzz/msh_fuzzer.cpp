// libFuzzer target: every input is read as a gmsh MSH file, ASCII or binary.
#include <cstddef>
#include <cstdint>

#include "MshFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  meshfuzz::readMshAndExercise(data, size);
  return 0;
}
