/*
 * Loads a mesh into the store through the neu grammar, whose sink holds references to the loader's
 * tables and dim and so fills them directly.
 */
#include "meshprobe/NeuMeshLoader.h"

#include <iostream>

#include "formats/neu/NeuGrammar.h"
#include "input/Tokenizer.h"
#include "store/StoreSink.h"

void NeuMeshLoader::LoadMesh(const std::string& fileName) {
  LoadMesh(fileName, &std::cout);
}

// dim is 4 from the element header on.
void NeuMeshLoader::LoadMesh(const std::string& fileName, std::ostream* progress) {
  loadMeshFile(*this, fileName, progress, [this](MeshTokenizer& in) {
    StoreSink sink(nodes, finiteelements, bfes, dim);
    neu::readSections(in, sink);
  });
}
