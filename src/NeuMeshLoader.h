#pragma once

#include <string>

#include "MeshLoader.h"

class MeshTokenizer;

// Reads the NEU format: three sections, each opened by a single count; the node count includes
// the placeholder node, and every element and boundary record carries four node ids.
class NeuMeshLoader : public MeshLoader {
 public:
  void LoadMesh(const std::string& fileName) override;

 private:
  void readNodeSection(MeshTokenizer& in);
  void readElementSection(MeshTokenizer& in);
  void readBoundarySection(MeshTokenizer& in);
};
