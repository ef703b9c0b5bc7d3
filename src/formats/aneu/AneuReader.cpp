#include "formats/FormatModules.h"
#include "formats/MeshSink.h"
#include "formats/aneu/AneuGrammar.h"

namespace meshprobe {

// The header's second value of the element and boundary sections is the width of their tables,
// kept also for a section without records.
Mesh readAneu(const std::string& path, const ReadOptions& options) {
  return readMeshTables(path, options.progress,
                        [](MeshTokenizer& in, MeshSink& sink) { aneu::readSections(in, sink); });
}

Mesh readAneu(const std::string& path) {
  return readAneu(path, {});
}

}  // namespace meshprobe
