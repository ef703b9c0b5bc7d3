#include "meshprobe/AneuMeshLoader.h"

#include <iostream>

#include "reading/MeshReading.h"

void AneuMeshLoader::LoadMesh(const std::string& fileName) {
  LoadMesh(fileName, &std::cout);
}

void AneuMeshLoader::LoadMesh(const std::string& fileName, std::ostream* progress) {
  loadMeshFile(*this, fileName, progress, [this](MeshTokenizer& in) {
    readNodeSection(in);
    readElementSection(in);
    readBoundarySection(in);
  });
}

// The second header value is kept in dim like the others, but a node record always holds three
// coordinates, so it has no effect.
void AneuMeshLoader::readNodeSection(MeshTokenizer& in) {
  const int count = in.readInt({"node count"});
  dim = in.readInt({"node header value"});
  appendNodes(in, nodes, count);
}

// A negative count is refused only once the whole header is read, where the table would be
// reserved: dim already holds the header's second value then.
void AneuMeshLoader::readElementSection(MeshTokenizer& in) {
  const int count = in.readInt({"element count"});
  const std::size_t countOffset = in.lastTokenOffset();
  dim = in.readInt({"nodes per element"});
  requireNonNegativeCount(in, "element count", count, countOffset);
  appendElements(in, finiteelements, count, dim);
}

// dim keeps this section's value after the load.
void AneuMeshLoader::readBoundarySection(MeshTokenizer& in) {
  const int count = in.readInt({"boundary count"});
  const std::size_t countOffset = in.lastTokenOffset();
  dim = in.readInt({"nodes per boundary element"});
  requireNonNegativeCount(in, "boundary count", count, countOffset);
  appendBoundaryElements(in, bfes, count, dim);
}
