#pragma once

#include <cstddef>
#include <cstdint>

namespace meshfuzz {

// Reads the bytes as a VTK XML UnstructuredGrid (.vtu) or a legacy VTK file (.vtk). A mesh that
// reads must hold only ids that name its nodes; what the VTU and VTK writers write of it, in
// every encoding, must read back to the same tables; and the store made from it goes through
// every operation. Anything else is a finding.
void readVtuAndExercise(const std::uint8_t* data, std::size_t size);
void readVtkAndExercise(const std::uint8_t* data, std::size_t size);

}  // namespace meshfuzz
