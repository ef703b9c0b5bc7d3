// lanesbench: the per-tetrahedron arithmetic of quality (the shape's measures and TetGen's
// figures, from the corners to the values that the tallies take) over every tetrahedron of one
// mesh at one thread, two at a time in SSE2 lanes and four at a time in AVX2 lanes, alternating
// rounds; the best and the median of R rounds of each.
//
//   lanesbench FILE [ROUNDS]        (ROUNDS at least 1, default 5)

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iomanip>
#include <iostream>
#include <vector>

#include "Allocator.h"
#include "analysis/FourLanes.h"
#include "analysis/TetGenStatistics.h"
#include "analysis/TetrahedronShape.h"
#include "meshprobe/MeshIO.h"

namespace {

using Clock = std::chrono::steady_clock;
using meshprobe::geometry::Point;
using Corners = std::array<Point, 4>;

// The corners of every element of four distinct nodes, as they stand and in TetGen's order.
struct Tetrahedra {
  std::vector<Corners> asItStands;
  std::vector<Corners> tetgen;
};

Tetrahedra tetrahedraOf(const meshprobe::Mesh& mesh) {
  Tetrahedra tetrahedra;
  for (std::size_t element = 0; element < mesh.elements.size(); ++element) {
    const auto record = mesh.elements[element];
    if (record.size() < 4) continue;
    Corners corners;
    for (std::size_t k = 0; k < 4; ++k) {
      const double* p = mesh.point(static_cast<std::size_t>(record[k]));
      corners[k] = {p[0], p[1], p[2]};
    }
    tetrahedra.asItStands.push_back(corners);
    tetrahedra.tetgen.push_back(meshprobe::tetgen::tetgenOrder(corners));
  }
  return tetrahedra;
}

// A sum of what the tallies would take, so that nothing is optimised away.
double take(const meshprobe::shape::TetrahedronShape& shape,
            const meshprobe::tetgen::Tetrahedron& counted) {
  return shape.radiusRatio + shape.icn + counted.aspectRatio + counted.dihedralCosines[0];
}

double inPairs(const Tetrahedra& tetrahedra) {
  meshprobe::ArcCosines acos;
  meshprobe::CubeRoots cbrt;
  double sum = 0;
  for (std::size_t k = 0; k + 2 <= tetrahedra.asItStands.size(); k += 2) {
    const auto shapes = meshprobe::shape::shapesOf(tetrahedra.asItStands[k],
                                                   tetrahedra.asItStands[k + 1], acos, cbrt);
    const auto counted = meshprobe::tetgen::measure(tetrahedra.tetgen[k], tetrahedra.tetgen[k + 1]);
    sum += take(shapes[0], counted[0]) + take(shapes[1], counted[1]);
  }
  return sum;
}

double inFours(const Tetrahedra& tetrahedra) {
  meshprobe::ArcCosines acos;
  meshprobe::CubeRoots cbrt;
  double sum = 0;
  for (std::size_t k = 0; k + 4 <= tetrahedra.asItStands.size(); k += 4) {
    const Point* asItStands[4];
    const Point* tetgen[4];
    for (std::size_t lane = 0; lane < 4; ++lane) {
      asItStands[lane] = tetrahedra.asItStands[k + lane].data();
      tetgen[lane] = tetrahedra.tetgen[k + lane].data();
    }
    meshprobe::shape::ShapeParts<double> shapes[4];
    meshprobe::tetgen::Figures<double> figures[4];
    meshprobe::fourlanes::measure(asItStands, tetgen, shapes, figures);
    for (std::size_t lane = 0; lane < 4; ++lane) {
      sum += take(meshprobe::shape::shapeOf(shapes[lane], acos, cbrt),
                  meshprobe::tetgen::counted(figures[lane]));
    }
  }
  return sum;
}

double secondsOf(const std::function<double()>& work, double& sink) {
  const Clock::time_point start = Clock::now();
  sink += work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char* argv[]) {
  useLargeAllocatorPages();
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: lanesbench FILE [ROUNDS]\n";
    return 2;
  }
  const int rounds = argc == 3 ? std::atoi(argv[2]) : 5;
  if (rounds < 1) {
    std::cerr << "lanesbench: ROUNDS must be at least 1\n";
    return 2;
  }
  if (!meshprobe::fourlanes::available()) {
    std::cerr << "lanesbench: this processor has no AVX2 (or MESHPROBE_AVX2=0)\n";
    return 1;
  }
  try {
    const Tetrahedra tetrahedra = tetrahedraOf(meshprobe::read(argv[1]));
    std::vector<double> pairs;
    std::vector<double> fours;
    double sink = 0;
    for (int round = 0; round < rounds; ++round) {
      pairs.push_back(secondsOf([&] { return inPairs(tetrahedra); }, sink));
      fours.push_back(secondsOf([&] { return inFours(tetrahedra); }, sink));
    }
    std::sort(pairs.begin(), pairs.end());
    std::sort(fours.begin(), fours.end());
    const auto median = [](const std::vector<double>& seconds) {
      return seconds[seconds.size() / 2];
    };
    std::cout << std::fixed << std::setprecision(3) << argv[1] << ": "
              << tetrahedra.asItStands.size() << " tetrahedra, " << rounds << " rounds\n"
              << "| lanes | best s | median s |\n|---|---|---|\n"
              << "| two (SSE2) | " << pairs.front() << " | " << median(pairs) << " |\n"
              << "| four (AVX2) | " << fours.front() << " | " << median(fours) << " |\n"
              << "four against two, medians: " << std::setprecision(2)
              << median(fours) / median(pairs) << "x\n";
    return sink == 0.5 ? 1 : 0;
  } catch (const std::exception& error) {
    std::cerr << "lanesbench: " << error.what() << '\n';
    return 1;
  }
}
