// partitionbench: the partition of one mesh against METIS alone on the same dual graph, run by
// hand in a Release build:
//
//   partitionbench FILE PARTS [ROUNDS]
//
// Each round times, in one process with the mesh read once: building the dual graph,
// METIS_PartGraphKway on it (METIS alone), the measures of the parts (edge cut, sizes, boundary
// parts), and meshprobe::partition from the mesh (all three together); it prints one line per
// round and the best of each, with partition / METIS alone.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "Allocator.h"
#include "meshprobe/MeshIO.h"
#include "meshprobe/Partition.h"

namespace {

template <typename Step>
double seconds(Step&& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Round {
  double graph = 0;
  double metis = 0;
  double measures = 0;
  double partition = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  useLargeAllocatorPages();
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: partitionbench FILE PARTS [ROUNDS]\n";
    return 2;
  }
  try {
    const auto parts = static_cast<std::int32_t>(std::stol(argv[2]));
    const int rounds = argc == 4 ? std::stoi(argv[3]) : 3;
    const meshprobe::Mesh mesh = meshprobe::read(argv[1]);
    std::cout << std::fixed << std::setprecision(3) << "elements " << mesh.elements.size()
              << ", parts " << parts << "\n";
    std::vector<Round> times;
    std::int64_t cut = 0;
    for (int r = 0; r < rounds; ++r) {
      Round round;
      meshprobe::DualGraph graph;
      round.graph = seconds([&] { graph = meshprobe::dualGraph(mesh); });
      std::vector<std::int32_t> elementParts;
      round.metis = seconds([&] { elementParts = meshprobe::partitionGraph(graph, parts); });
      round.measures = seconds(
          [&] { cut = meshprobe::measurePartition(mesh, graph, elementParts, parts).edgeCut; });
      graph = {};
      round.partition = seconds([&] { cut = meshprobe::partition(mesh, parts).edgeCut; });
      std::cout << "round " << r + 1 << ": dual graph " << round.graph << " s, METIS alone "
                << round.metis << " s, measures " << round.measures << " s, partition "
                << round.partition << " s, edge cut " << cut << "\n";
      times.push_back(round);
    }
    const auto best = [&](double Round::*field) {
      double value = times.front().*field;
      for (const Round& round : times) value = std::min(value, round.*field);
      return value;
    };
    std::cout << "best: dual graph " << best(&Round::graph) << " s, METIS alone "
              << best(&Round::metis) << " s, measures " << best(&Round::measures)
              << " s, partition " << best(&Round::partition) << " s, partition / METIS alone "
              << best(&Round::partition) / best(&Round::metis) << "\n";
  } catch (const std::exception& error) {
    std::cerr << "partitionbench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
