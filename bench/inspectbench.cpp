// inspectbench: info, check and quality on one mesh, each timed in this process after a single
// load, so that their costs compare without the load: the best and the median of R runs, and
// each one's ratio to info. Then the node adjacency (neighbours) and every query once, about
// the first element's nodes, material and the first boundary element's border.
//
//   inspectbench FILE [RUNS]        (RUNS at least 1, default 5)

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "Allocator.h"
#include "meshprobe/Inspection.h"
#include "meshprobe/MeshIO.h"
#include "meshprobe/MeshOperations.h"
#include "meshprobe/Quality.h"
#include "meshprobe/Query.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
  double best;
  double median;
};

Timing timeRuns(int runs, const std::function<void()>& work) {
  std::vector<double> seconds;
  for (int run = 0; run < runs; ++run) {
    const Clock::time_point start = Clock::now();
    work();
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return {seconds.front(), seconds[seconds.size() / 2]};
}

// Every query once, about the first element and the first boundary element; how many ids they
// found.
std::size_t runEveryQuery(const meshprobe::Mesh& mesh) {
  if (mesh.elements.empty()) return 0;
  const meshprobe::Span<std::int32_t> first = mesh.elements[0];
  const std::int32_t border = mesh.borders.empty() ? 1 : mesh.borders.front();
  std::size_t found = 0;
  for (const meshprobe::QueryKind& kind : meshprobe::queryKinds()) {
    std::vector<std::int32_t> ids(first.begin(), first.begin() + 3);
    if (!kind.nodeIds) ids = {kind.namesDimension == 3 ? mesh.materials.front() : border};
    ids.resize(kind.idCount);
    found += meshprobe::runQuery(mesh, kind, ids).size();
  }
  return found;
}

}  // namespace

int main(int argc, char* argv[]) {
  useLargeAllocatorPages();
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: inspectbench FILE [RUNS]\n";
    return 2;
  }
  const int runs = argc == 3 ? std::atoi(argv[2]) : 5;
  if (runs < 1) {
    std::cerr << "inspectbench: RUNS must be at least 1\n";
    return 2;
  }
  try {
    const Clock::time_point start = Clock::now();
    const meshprobe::Mesh mesh = meshprobe::read(argv[1]);
    const double load = std::chrono::duration<double>(Clock::now() - start).count();
    // Each run's result is kept in a sink, so that no run is optimised away.
    std::int64_t sink = 0;
    const Timing info = timeRuns(runs, [&] { sink += meshprobe::info(mesh).unusedNodes; });
    const Timing check = timeRuns(runs, [&] { sink += meshprobe::check(mesh).interiorFaces; });
    const Timing quality = timeRuns(runs, [&] { sink += meshprobe::quality(mesh).elements; });
    const Timing neighbours =
        timeRuns(runs, [&] { sink += meshprobe::neighbours(mesh).ids.size(); });
    const Timing queries = timeRuns(runs, [&] { sink += runEveryQuery(mesh); });
    std::cout << std::fixed << std::setprecision(3) << argv[1] << ": " << mesh.elements.size()
              << " elements, load " << load << " s, " << runs << " runs\n"
              << "| step | best s | median s | best vs info |\n|---|---|---|---|\n";
    for (const auto& [name, timing] :
         {std::pair{"info", info}, std::pair{"check", check}, std::pair{"quality", quality},
          std::pair{"neighbours", neighbours}, std::pair{"queries", queries}}) {
      std::cout << "| " << name << " | " << timing.best << " | " << timing.median << " | "
                << std::setprecision(2) << timing.best / info.best << "x |\n"
                << std::setprecision(3);
    }
    return sink < 0 ? 1 : 0;
  } catch (const std::exception& error) {
    std::cerr << "inspectbench: " << error.what() << '\n';
    return 1;
  }
}
