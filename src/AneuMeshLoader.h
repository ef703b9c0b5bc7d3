#pragma once

#include <string>

#include "MeshLoader.h"

class MeshTokenizer;

// Reads the ANEU format: three sections, each opened by a header of two ints (the record count,
// then the number of node ids per record).
class AneuMeshLoader : public MeshLoader {
 public:
  void LoadMesh(const std::string& fileName) override;

 private:
  void readNodeSection(MeshTokenizer& in);
  void readElementSection(MeshTokenizer& in);
  void readBoundarySection(MeshTokenizer& in);
};
