/*
 * Fills the store's nodes, elements and boundary elements from one text, section after section in
 * that fixed order, since each reader starts where the previous one stopped. Both kinds of record
 * have a fixed width of four ids.
 */
#include "meshprobe/NeuMeshLoader.h"

#include <iostream>

#include "reading/MeshReading.h"

namespace {
constexpr int kIdsPerRecord = 4;
}

void NeuMeshLoader::LoadMesh(const std::string& fileName) {
  LoadMesh(fileName, &std::cout);
}

void NeuMeshLoader::LoadMesh(const std::string& fileName, std::ostream* progress) {
  loadMeshFile(*this, fileName, progress, [this](MeshTokenizer& in) {
    readNodeSection(in);
    readElementSection(in);
    readBoundarySection(in);
  });
}

// The count includes the placeholder node, so one node record fewer follows.
void NeuMeshLoader::readNodeSection(MeshTokenizer& in) {
  const int count = in.readInt({"node count"});
  // Widened before the subtraction, so that the lowest int cannot overflow. A count of 5 asks for
  // 4 rows, a count of 0 for -1.
  appendNodes(in, nodes, static_cast<long long>(count) - 1);
}

void NeuMeshLoader::readElementSection(MeshTokenizer& in) {
  const int count = in.readInt({"element count"});
  dim = kIdsPerRecord;
  // The count is still the last token read, so its offset can be taken here.
  requireNonNegativeCount(in, "element count", count, in.lastTokenOffset());
  appendElements(in, finiteelements, count, kIdsPerRecord);
}

// Boundary records carry four node ids too, like element records.
void NeuMeshLoader::readBoundarySection(MeshTokenizer& in) {
  const int count = in.readInt({"boundary count"});
  requireNonNegativeCount(in, "boundary count", count, in.lastTokenOffset());
  appendBoundaryElements(in, bfes, count, kIdsPerRecord);
}
