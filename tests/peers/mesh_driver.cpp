// The peer checks' view of the library: reads a mesh in any format (meshprobe::read), writes it
// in another (meshprobe::write), or dumps its tables as JSON for the Python scripts that compare
// them with gmsh, meshio and VTK.
//
//   mesh_driver kinds                  (the table of cell kinds)
//   mesh_driver read IN                (counts only: for timing a read)
//   mesh_driver dump IN [--refine] [--material-array NAME] [--border-array NAME]
//   mesh_driver convert IN OUT [--refine] [--msh 2.2] [--binary] [--compress|--ascii]
//                                [--no-boundary]
//   mesh_driver queries IN             (a query a line on standard input, as meshtool query
//                                       takes it: "edge 1 8"; its ids, a line each, out)
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Allocator.h"
#include "meshprobe/CellKinds.h"
#include "meshprobe/Mesh.h"
#include "meshprobe/MeshIO.h"
#include "meshprobe/MeshOperations.h"
#include "meshprobe/Query.h"

namespace {

using meshprobe::Mesh;

std::string number(double value) {
  char digits[32];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void dumpTable(const char* name, const meshprobe::IdTable& table) {
  std::cout << ",\n" << quoted(name) << ": [";
  for (std::size_t r = 0; r < table.size(); ++r) {
    std::cout << (r == 0 ? "[" : ",[");
    const auto ids = table[r];
    for (std::size_t k = 0; k < ids.size(); ++k) std::cout << (k == 0 ? "" : ",") << ids[k];
    std::cout << "]";
  }
  std::cout << "]";
}

void dumpIds(const char* name, const std::vector<std::int32_t>& ids) {
  std::cout << ",\n" << quoted(name) << ": [";
  for (std::size_t k = 0; k < ids.size(); ++k) std::cout << (k == 0 ? "" : ",") << ids[k];
  std::cout << "]";
}

// Nodes without the placeholder: entry k - 1 is node k.
void dump(const Mesh& mesh) {
  std::cout << "{\"nodes\": [";
  for (std::size_t k = 1; k < mesh.nodeCount(); ++k) {
    const double* point = mesh.point(k);
    std::cout << (k == 1 ? "[" : ",[") << number(point[0]) << "," << number(point[1]) << ","
              << number(point[2]) << "]";
  }
  std::cout << "]";
  dumpTable("elements", mesh.elements);
  dumpIds("materials", mesh.materials);
  dumpTable("boundary", mesh.boundary);
  dumpIds("borders", mesh.borders);
  dumpTable("lines", mesh.lines);
  dumpIds("lineGroups", mesh.lineGroups);
  dumpTable("vertices", mesh.vertices);
  dumpIds("vertexGroups", mesh.vertexGroups);
  std::cout << ",\n\"summits\": [";
  for (std::size_t k = 1; k < mesh.nodeCount(); ++k)
    std::cout << (k == 1 ? "" : ",") << int(mesh.summits[k]);
  std::cout << "],\n\"physicalNames\": [";
  for (std::size_t i = 0; i < mesh.physicalNames.size(); ++i) {
    const auto& name = mesh.physicalNames[i];
    std::cout << (i == 0 ? "[" : ",[") << name.dimension << "," << name.tag << ","
              << quoted(name.name) << "]";
  }
  std::cout << "],\n\"skipped\": {";
  bool first = true;
  for (const auto& [kind, count] : mesh.skippedCells) {
    std::cout << (first ? "" : ",") << quoted(kind) << ": " << count;
    first = false;
  }
  std::cout << "},\n\"volumes\": [";
  const std::vector<double> volumes = meshprobe::volumes(mesh);
  for (std::size_t e = 0; e < volumes.size(); ++e)
    std::cout << (e == 0 ? "" : ",") << number(volumes[e]);
  std::cout << "]}\n";
}

// Every kind with its numbers, edges, faces and node orders.
void dumpKinds() {
  std::cout << "[";
  bool first = true;
  for (const meshprobe::CellKindInfo& kind : meshprobe::cellKinds()) {
    std::cout << (first ? "" : ",\n") << "{\"name\": " << quoted(kind.name)
              << ", \"meshio\": " << quoted(kind.meshioName)
              << ", \"dimension\": " << kind.dimension << ", \"nodes\": " << kind.nodes
              << ", \"corners\": " << kind.corners << ", \"order\": " << kind.order
              << ", \"gmsh\": " << kind.gmshType << ", \"vtk\": " << kind.vtkType
              << ", \"edges\": [";
    for (std::size_t e = 0; e < kind.edges.size(); ++e)
      std::cout << (e == 0 ? "[" : ",[") << int(kind.edges[e].first) << ","
                << int(kind.edges[e].second) << "]";
    std::cout << "], \"faces\": [";
    for (std::size_t f = 0; f < kind.faces.size(); ++f) {
      std::cout << (f == 0 ? "[" : ",[");
      for (int c = 0; c < kind.faces[f].size; ++c)
        std::cout << (c == 0 ? "" : ",") << int(kind.faces[f].corners[c]);
      std::cout << "]";
    }
    std::cout << "], \"fromGmsh\": [";
    for (int i = 0; i < kind.nodes; ++i) std::cout << (i == 0 ? "" : ",") << int(kind.fromGmsh[i]);
    std::cout << "], \"fromVtk\": [";
    for (int i = 0; i < kind.nodes; ++i) std::cout << (i == 0 ? "" : ",") << int(kind.fromVtk[i]);
    std::cout << "]}";
    first = false;
  }
  std::cout << "]\n";
}

// Each line "KIND ID ..." answered with runQuery, as meshtool query answers it, many queries
// on one read of the mesh.
void answerQueries(const Mesh& mesh) {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    const meshprobe::QueryKind* query = meshprobe::findQueryKind(kind);
    if (query == nullptr) throw std::invalid_argument("no query " + kind);
    std::vector<std::int32_t> ids;
    for (std::int32_t id = 0; words >> id;) ids.push_back(id);
    std::string answer;
    for (const std::int32_t id : meshprobe::runQuery(mesh, *query, ids))
      answer += (answer.empty() ? "" : " ") + std::to_string(id);
    std::cout << answer << '\n';
  }
}

int run(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "kinds") {
    dumpKinds();
    return 0;
  }
  if (args.size() < 2)
    throw std::invalid_argument("usage: mesh_driver dump|convert IN [OUT] [options]");
  meshprobe::WriteOptions options;
  meshprobe::ReadOptions readOptions;
  bool refine = false;
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--refine")
      refine = true;
    else if (arg == "--binary")
      options.binary = true;
    else if (arg == "--msh" && i + 1 < args.size())
      options.mshVersion = args[++i];
    else if (arg == "--compress") {
      options.vtuEncoding = meshprobe::WriteOptions::VtuEncoding::Compressed;
      options.compress = true;
    } else if (arg == "--ascii")
      options.vtuEncoding = meshprobe::WriteOptions::VtuEncoding::Ascii;
    else if (arg == "--no-boundary")
      options.boundary = false;
    else if (arg == "--material-array" && i + 1 < args.size())
      readOptions.materialArray = args[++i];
    else if (arg == "--border-array" && i + 1 < args.size())
      readOptions.borderArray = args[++i];
    else
      paths.push_back(arg);
  }
  Mesh mesh = meshprobe::read(paths.at(0), std::nullopt, readOptions);
  if (refine) meshprobe::refine(mesh);
  if (args[0] == "read") {
    // The best of five more reads, for the README's measurements.
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const Mesh again = meshprobe::read(paths.at(0));
      best = std::min(
          best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::cout << "read in " << best * 1000 << " ms: ";
    std::cout << mesh.nodeCount() - 1 << " nodes, " << mesh.elements.size() << " elements, "
              << mesh.boundary.size() << " boundary elements\n";
    return 0;
  }
  if (args[0] == "dump") {
    dump(mesh);
    return 0;
  }
  if (args[0] == "queries") {
    answerQueries(mesh);
    return 0;
  }
  meshprobe::write(mesh, paths.at(1), std::nullopt, options);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // As the programs do, so that timings of reads through the driver match theirs.
  useLargeAllocatorPages();
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::cerr << "mesh_driver: " << error.what() << "\n";
    return 1;
  }
}
