#pragma once

#include <cstddef>
#include <cstdint>

namespace meshfuzz {

// Reads the bytes as a gmsh MSH file (ASCII or binary). A mesh that reads must hold only ids that
// name its nodes; what the writer writes of it, in every version and encoding, must read back to
// the same tables; and the store made from it goes through every operation, as the loads of the
// other formats do. Anything else is a finding.
void readMshAndExercise(const std::uint8_t* data, std::size_t size);

}  // namespace meshfuzz
