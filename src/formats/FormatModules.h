#pragma once

#include <iosfwd>
#include <string>

#include "meshprobe/Mesh.h"

// The reader and the writer of each format, which the dispatcher of MeshIO calls. A writer
// checks that the format can hold the mesh before it writes anything (std::invalid_argument).

namespace meshprobe {

Mesh readAneu(const std::string& path);
Mesh readNeu(const std::string& path);

void writeAneu(const Mesh& mesh, std::ostream& out);
void writeNeu(const Mesh& mesh, std::ostream& out);

}  // namespace meshprobe
