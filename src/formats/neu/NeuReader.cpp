/*
 * Builds a Mesh by running the shared NEU section grammar through readMeshTables.
 */
#include "formats/FormatModules.h"
#include "formats/MeshSink.h"
#include "formats/neu/NeuGrammar.h"

namespace meshprobe {

Mesh readNeu(const std::string& path, const ReadOptions& options) {
  // The lambda instantiates the grammar template for MeshSink, which fixes the section order:
  // nodes, elements, boundary.
  return readMeshTables(path, options.progress,
                        [](MeshTokenizer& in, MeshSink& sink) { neu::readSections(in, sink); });
}

Mesh readNeu(const std::string& path) {
  return readNeu(path, {});
}

}  // namespace meshprobe
