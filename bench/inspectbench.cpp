// inspectbench: info, check and quality on one mesh, each timed in this process after a single
// load, so that their costs compare without the load: the best and the median of R runs, and
// each one's ratio to info.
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
#include "meshprobe/Quality.h"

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
    std::cout << std::fixed << std::setprecision(3) << argv[1] << ": " << mesh.elements.size()
              << " elements, load " << load << " s, " << runs << " runs\n"
              << "| step | best s | median s | best vs info |\n|---|---|---|---|\n";
    for (const auto& [name, timing] :
         {std::pair{"info", info}, std::pair{"check", check}, std::pair{"quality", quality}}) {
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
