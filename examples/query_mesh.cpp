// query_mesh MESHFILE: loads an ANEU or NEU mesh quietly and reports, for each material, its
// elements and the volume they fill, and for each border, the nodes on it.
#include <meshprobe/Exceptions.h>
#include <meshprobe/ReadMesh.h>

#include <cmath>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

std::set<int> materialsOf(MeshLoader& mesh) {
  std::set<int> materials;
  for (const FiniteElement& fe : mesh.Get_FiniteElements()) materials.insert(fe.mat_id);
  return materials;
}

std::set<int> bordersOf(MeshLoader& mesh) {
  std::set<int> borders;
  for (const BoundaryFiniteElement& bfe : mesh.Get_BFEs()) borders.insert(bfe.border_id);
  return borders;
}

void reportMaterials(MeshLoader& mesh) {
  for (const int material : materialsOf(mesh)) {
    const std::vector<int> elements = mesh.Get_FE_by_material(material);
    // The signed volume depends on the order of an element's nodes; the region's does not.
    double volume = 0.0;
    for (const int id : elements) volume += std::abs(mesh.volume(mesh.Get_FiniteElements()[id]));
    std::cout << "material " << material << ": " << elements.size() << " elements, volume "
              << volume << "\n";
  }
}

void reportBorders(MeshLoader& mesh) {
  for (const int border : bordersOf(mesh)) {
    std::cout << "border " << border << ": nodes";
    for (const int node : mesh.Get_nodes_by_border(border)) std::cout << " " << node;
    std::cout << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: query_mesh MESHFILE\n";
    return 2;
  }
  const std::string path = argv[1];
  try {
    // No progress lines: this program's output is its own.
    const std::unique_ptr<MeshLoader> mesh = meshprobe::readMesh(path);
    // Node 0 is the placeholder that every load puts first.
    std::cout << std::filesystem::path(path).filename().string() << ": "
              << mesh->Get_Nodes().size() - 1 << " nodes, " << mesh->Get_FiniteElements().size()
              << " elements, " << mesh->Get_BFEs().size() << " boundary elements\n";
    reportMaterials(*mesh);
    reportBorders(*mesh);
  } catch (const FileNotFoundException& error) {
    std::cerr << "query_mesh: " << path << ": " << error.what() << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "query_mesh: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
