#pragma once

#include <iosfwd>
#include <string>

#include "meshprobe/MeshLoader.h"

// Reads the ANEU format: three sections, each opened by a header of two ints (the record count,
// then the number of node ids per record).
class AneuMeshLoader : public MeshLoader {
 public:
  void LoadMesh(const std::string& fileName) override;
  // The same load, with the progress lines written to `progress`, or nowhere for nullptr.
  void LoadMesh(const std::string& fileName, std::ostream* progress);
};
