#include "formats/FormatModules.h"
#include "formats/aneu/AneuGrammar.h"
#include "formats/MeshSink.h"

namespace meshprobe {

// The header's second value of the element and boundary sections is the width of their tables,
// kept also for a section without records.
Mesh readAneu(const std::string& path) {
  return readMeshTables(path,
                        [](MeshTokenizer& in, MeshSink& sink) { aneu::readSections(in, sink); });
}

}  // namespace meshprobe
