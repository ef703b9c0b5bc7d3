// meshread: reads one mesh file into the compact mesh once, as meshtool and the Python module
// do, and prints what it took as "key value" lines (seconds, the tables' sizes, resident memory
// before, at the peak and after, in kB), for bench/compare-peers.py.
//
//   meshread FILE [FORMAT]

#include <chrono>
#include <exception>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>

#include "Allocator.h"
#include "ProcessMemory.h"
#include "meshprobe/MeshIO.h"

int main(int argc, char* argv[]) {
  useLargeAllocatorPages();
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: meshread FILE [FORMAT]\n";
    return 2;
  }
  try {
    std::optional<meshprobe::Format> format;
    if (argc == 3) {
      format = meshprobe::formatFromName(argv[2]);
      if (!format) throw std::invalid_argument(std::string("unknown format '") + argv[2] + "'");
    }
    const long before = statusKilobytes("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    const meshprobe::Mesh mesh = meshprobe::read(argv[1], format);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << std::setprecision(9) << "seconds " << seconds << "\n"
              << "nodes " << mesh.nodeCount() - 1 << "\n"
              << "elements " << mesh.elements.size() << "\n"
              << "boundary " << mesh.boundary.size() << "\n"
              << "rss_before_kb " << before << "\n"
              << "peak_kb " << statusKilobytes("VmHWM") << "\n"
              << "rss_after_kb " << statusKilobytes("VmRSS") << "\n";
  } catch (const std::exception& error) {
    std::cerr << "meshread: " << argv[1] << ": " << error.what() << "\n";
    return 1;
  }
  return 0;
}
