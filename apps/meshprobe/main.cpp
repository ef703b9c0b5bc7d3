#include <charconv>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Allocator.h"
#include "common/ProgramErrors.h"
#include "meshprobe/AneuMeshLoader.h"
#include "meshprobe/MeshLoader.h"
#include "meshprobe/NeuMeshLoader.h"
#include "meshprobe/ReadMesh.h"

namespace {

const char* const kDefaultPath = "../myfile.aneu";

// An id line: every id followed by one blank; an empty result has its own message. The line is
// formatted first and written at once: the same text as writing id after id to the stream (plain
// decimal, as the stream's unchanged formatting writes an int), at a fraction of the cost for the
// hundreds of thousands of ids that a query on a large mesh finds.
void printFoundElements(const std::vector<int>& ids) {
  if (ids.empty()) {
    std::cout << "No such finite elements" << std::endl;
    return;
  }
  std::string line;
  char digits[16];
  for (const int id : ids) {
    line.append(digits, std::to_chars(digits, digits + sizeof digits, id).ptr);
    line += ' ';
  }
  std::cout << line << std::endl;
}

void printNeighboursOfNode8(MeshLoader* loader) {
  const std::vector<std::set<int>> neighbours = loader->Get_neighbors();
  // A mesh of fewer than seven nodes has no entry 8: its line stays empty.
  if (neighbours.size() > 8) {
    for (const int id : neighbours[8]) std::cout << id << " ";
  }
  std::cout << std::endl;
}

std::unique_ptr<MeshLoader> readerFor(const std::string& path) {
  const std::optional<meshprobe::StoreFormat> format = meshprobe::storeFormatOf(path);
  if (!format) return nullptr;
  if (*format == meshprobe::StoreFormat::Aneu) return std::make_unique<AneuMeshLoader>();
  return std::make_unique<NeuMeshLoader>();
}

}  // namespace

void test(MeshLoader* loader, const std::string& path) {
  using programerrors::whileDoing;
  whileDoing("loading", [&] { loader->LoadMesh(path); });

  whileDoing("querying", [&] {
    std::cout << "In case to test, I'll find a finite element made by material 1:" << std::endl;
    printFoundElements(loader->Get_FE_by_material(1));
    std::cout << "Also in that case I'll find finite element by nodes with ids 2 4 7:" << std::endl;
    printFoundElements(loader->Get_FE_by_nodes(2, 4, 7));
  });

  std::cout << "Now let's look at neighbours of 8 node" << std::endl;
  whileDoing("searching the neighbours in", [&] { printNeighboursOfNode8(loader); });

  std::cout << "Now I'll insert new nodes" << std::endl;
  whileDoing("inserting the edge midpoints into", [&] { loader->Insertion(); });

  const std::vector<FiniteElement> elements =
      whileDoing("copying the elements of", [&] { return loader->Get_FiniteElements(); });
  std::cout << "Now zero finite element is like:";
  if (elements.empty()) {
    std::cout << std::endl << "No such finite elements" << std::endl;
    return;
  }
  std::cout << elements[0];
}

int main(int argc, char* argv[]) {
  useLargeAllocatorPages();
  std::string path = kDefaultPath;
  if (argc == 1) {
    std::cout << "No files were given, so we will work with one I keep." << std::endl;
  } else if (argc == 2) {
    path = argv[1];
    std::cout << "Working with file " << path << std::endl;
  } else {
    std::cout << "There are too many file locations were given, so we will work with one I keep."
              << std::endl;
  }

  std::unique_ptr<MeshLoader> loader = readerFor(path);
  if (!loader) {
    std::cout << "Error! Unexpected file format!" << std::endl;
    return 0;
  }
  try {
    // Each phase of the demonstration names itself; this names whatever lies between them.
    programerrors::whileDoing("working on", [&] { test(loader.get(), path); });
  } catch (const programerrors::OutOfMemory& error) {
    // What the loader holds goes first: the message needs a little memory of its own.
    loader.reset();
    programerrors::reportOutOfMemory("meshprobe", error.activity(), path);
    return 1;
  } catch (const std::exception& error) {
    loader.reset();
    programerrors::reportFailure("meshprobe", path, error.what());
    return 1;
  }
  return 0;
}
