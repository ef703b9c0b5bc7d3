#include "AneuMeshLoader.h"

#include "MeshReading.h"

void AneuMeshLoader::LoadMesh(const std::string& fileName) {
  loadMeshFile(*this, fileName, [this](MeshTokenizer& in) {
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

void AneuMeshLoader::readElementSection(MeshTokenizer& in) {
  const int count = in.readInt({"element count"});
  requireNonNegativeCount(in, "element count", count);
  dim = in.readInt({"nodes per element"});
  appendElements(in, finiteelements, count, dim);
}

// dim keeps this section's value after the load.
void AneuMeshLoader::readBoundarySection(MeshTokenizer& in) {
  const int count = in.readInt({"boundary count"});
  requireNonNegativeCount(in, "boundary count", count);
  dim = in.readInt({"nodes per boundary element"});
  appendBoundaryElements(in, bfes, count, dim);
}
