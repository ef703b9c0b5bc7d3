#pragma once

#include <cstddef>
#include <cstdint>

namespace meshfuzz {

// Splits the bytes at their first two NUL bytes into a .node, an .ele and a .face file (no .face
// without a second NUL) and reads them as a TetGen mesh. A mesh that reads must hold only ids
// that name its nodes; what the writer writes of it must read back to the same tables; and the
// store made from it goes through every operation. Anything else is a finding.
void readTetGenAndExercise(const std::uint8_t* data, std::size_t size);

}  // namespace meshfuzz
