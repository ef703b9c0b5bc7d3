/*
 * Loads a mesh into the store by running the aneu grammar over the text with a sink that writes
 * into the loader's own tables and dim.
 */
#include "meshprobe/AneuMeshLoader.h"

#include <iostream>

#include "formats/aneu/AneuGrammar.h"
#include "input/Tokenizer.h"
#include "store/StoreSink.h"

void AneuMeshLoader::LoadMesh(const std::string& fileName) {
  LoadMesh(fileName, &std::cout);
}

// dim keeps the boundary section's width after the load.
void AneuMeshLoader::LoadMesh(const std::string& fileName, std::ostream* progress) {
  loadMeshFile(*this, fileName, progress, [this](MeshTokenizer& in) {
    StoreSink sink(nodes, finiteelements, bfes, dim);
    aneu::readSections(in, sink);
  });
}
