#include "formats/FormatModules.h"
#include "formats/neu/NeuGrammar.h"
#include "formats/MeshSink.h"

namespace meshprobe {

Mesh readNeu(const std::string& path) {
  return readMeshTables(path,
                        [](MeshTokenizer& in, MeshSink& sink) { neu::readSections(in, sink); });
}

}  // namespace meshprobe
