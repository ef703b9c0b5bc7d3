#pragma once

#include <iosfwd>
#include <string>

#include "meshprobe/MeshLoader.h"

// Reads the NEU format: three sections, each opened by a single count; the node count includes
// the placeholder node, and every element and boundary record carries four node ids.
class NeuMeshLoader : public MeshLoader {
 public:
  void LoadMesh(const std::string& fileName) override;
  // The same load, with the progress lines written to `progress`, or nowhere for nullptr.
  void LoadMesh(const std::string& fileName, std::ostream* progress);
};
