// libFuzzer target: every input is a TetGen mesh, its .node, .ele and .face files one after the
// other, separated by NUL bytes (without a second NUL there is no .face).
#include <cstddef>
#include <cstdint>

#include "TetGenFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  meshfuzz::readTetGenAndExercise(data, size);
  return 0;
}
