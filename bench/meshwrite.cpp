// meshwrite: reads one mesh once, then writes it in every format and encoding at each thread count
// given, each write timed alone (the median of R rounds, the thread counts alternating within a
// round so that a machine that is slower for a while slows them alike), and prints a table:
// format, threads, median seconds, MB/s of output, and the speed-up over the first count.
//
//   meshwrite MESH OUTDIR [ROUNDS [THREADS,... [FORMAT,...]]]
//
// by default 3 rounds, threads 1,8 and every format (aneu, msh-4.1, msh-4.1-binary, msh-2.2,
// vtu-base64, vtu-compressed, vtu-ascii, vtk-binary, xdmf, xdmf-compressed).
//
// The files go to OUTDIR (written each round, through meshprobe::write as meshtool writes, so
// the time includes the sync to the disk before the rename; the round before's file removed
// first, outside the timing; aneu-no-sync, vtu-base64-no-sync and xdmf-no-sync unsynced, as
// --no-sync writes them), or with OUTDIR /dev/null to that
// device, written in place: the formatting alone. Each file is also written once to memory at
// every thread count, untimed, and compared byte for byte; a difference is an error. XDMF, two
// files that go only to a directory, is compared as the two files written there (and left out
// with /dev/null). The
// source builds also against a tree from before the thread count (THREADS 1 only), for the
// one-thread time before and after a change.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Allocator.h"
#include "meshprobe/MeshIO.h"
#if __has_include("meshprobe/Threads.h")
#include "meshprobe/Threads.h"
#define MESHWRITE_THREADS 1
#endif

namespace {

using meshprobe::Format;
using meshprobe::WriteOptions;
using Encoding = WriteOptions::VtuEncoding;

struct Variant {
  const char* name;
  Format format;
  const char* extension;
  WriteOptions options;
};

WriteOptions options(bool binary, Encoding encoding = Encoding::Base64, const char* msh = "4.1") {
  WriteOptions written;
  written.binary = binary;
  written.vtuEncoding = encoding;
  written.mshVersion = msh;
  return written;
}

WriteOptions compressed() {
  WriteOptions written;
  written.compress = true;
  return written;
}

// A tree from before WriteOptions::sync syncs every file it writes.
template <typename Options, typename = void>
struct TakesSync : std::false_type {};
template <typename Options>
struct TakesSync<Options, std::void_t<decltype(Options::sync)>> : std::true_type {};

std::vector<Variant> variants() {
  std::vector<Variant> all{
      {"aneu", Format::Aneu, ".aneu", {}},
      {"msh-4.1", Format::Msh, ".msh", options(false)},
      {"msh-4.1-binary", Format::Msh, ".msh", options(true)},
      {"msh-2.2", Format::Msh, ".msh", options(false, Encoding::Base64, "2.2")},
      {"vtu-base64", Format::Vtu, ".vtu", options(false)},
      {"vtu-compressed", Format::Vtu, ".vtu", options(false, Encoding::Compressed)},
      {"vtu-ascii", Format::Vtu, ".vtu", options(false, Encoding::Ascii)},
      {"vtk-binary", Format::Vtk, ".vtk", options(true)},
      {"xdmf", Format::Xdmf, ".xdmf", {}},
      {"xdmf-compressed", Format::Xdmf, ".xdmf", compressed()}};
  // The same writes left to the kernel, unsynced (--no-sync): the formatting and the copy into
  // the page cache alone.
  if constexpr (TakesSync<WriteOptions>::value) {
    const std::pair<const char*, const char*> unsyncedNames[] = {
        {"aneu", "aneu-no-sync"}, {"vtu-base64", "vtu-base64-no-sync"}, {"xdmf", "xdmf-no-sync"}};
    for (const auto& [name, unsyncedName] : unsyncedNames) {
      Variant unsynced = *std::find_if(all.begin(), all.end(), [&](const Variant& variant) {
        return std::string(variant.name) == name;
      });
      unsynced.name = unsyncedName;
      unsynced.options.sync = false;
      all.push_back(unsynced);
    }
  }
  return all;
}

// The file of the round before is removed outside the timing, so that no write pays for freeing
// its blocks.
void removeWritten(const Variant& variant, const std::string& path) {
  std::remove(path.c_str());
  if (variant.format == Format::Xdmf)
    std::remove((path.substr(0, path.rfind('.')) + ".h5").c_str());
}

std::vector<std::string> listOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; std::getline(in, word, ',');) words.push_back(word);
  return words;
}

std::vector<int> threadCounts(const std::string& text) {
  std::vector<int> counts;
  std::istringstream in(text);
  for (std::string count; std::getline(in, count, ',');) {
#ifdef MESHWRITE_THREADS
    counts.push_back(meshprobe::threadCountFromText(count, "THREADS"));
#else
    if (count != "1") throw std::invalid_argument("this build runs on one thread only");
    counts.push_back(1);
#endif
  }
  return counts;
}

bool inFiles(const Variant& variant) {
  return variant.format == Format::Xdmf;
}

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The bytes that `variant` makes of the mesh: written to memory, or for a format of several
// files, the files that the timed write left at `path`, one after another.
std::string written(const meshprobe::Mesh& mesh, const Variant& variant, const std::string& path) {
  if (inFiles(variant)) return contentOf(path) + contentOf(path.substr(0, path.rfind('.')) + ".h5");
  std::ostringstream out;
  meshprobe::write(mesh, out, variant.format, variant.options);
  return out.str();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  useLargeAllocatorPages();
  if (argc < 3 || argc > 6) {
    std::cerr << "usage: meshwrite MESH OUTDIR [ROUNDS [THREADS,... [FORMAT,...]]]\n";
    return 2;
  }
  try {
    const int rounds = argc > 3 ? std::max(1, std::stoi(argv[3])) : 3;
    const std::vector<int> threads = threadCounts(argc > 4 ? argv[4] : "1,8");
    const meshprobe::Mesh mesh = meshprobe::read(argv[1]);
    std::cout << "mesh " << argv[1] << ": " << mesh.nodeCount() - 1 << " nodes, "
              << mesh.elements.size() << " elements, " << mesh.boundary.size()
              << " boundary elements; " << rounds << " rounds\n\n"
              << "| format | threads | seconds | MB/s | speed-up |\n|---|---:|---:|---:|---:|\n";
    const std::vector<std::string> chosen = listOf(argc > 5 ? argv[5] : "");
    for (const Variant& variant : variants()) {
      if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), variant.name) == chosen.end())
        continue;
      if (inFiles(variant) && std::string(argv[2]) == "/dev/null") continue;
      std::vector<std::vector<double>> seconds(threads.size());
      std::vector<std::string> files(threads.size());
      const std::string directory = argv[2];
      const std::string path =
          directory == "/dev/null" ? directory : directory + "/meshwrite" + variant.extension;
      for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < threads.size(); ++k) {
          const std::size_t at = round % 2 == 0 ? k : threads.size() - 1 - k;
#ifdef MESHWRITE_THREADS
          meshprobe::setThreadCount(threads[at]);
#endif
          if (path != directory) removeWritten(variant, path);
          const auto start = std::chrono::steady_clock::now();
          meshprobe::write(mesh, path, variant.format, variant.options);
          seconds[at].push_back(
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
          if (round == 0) files[at] = written(mesh, variant, path);
        }
      }
      if (path != directory) removeWritten(variant, path);
      for (std::size_t k = 0; k < threads.size(); ++k) {
        if (files[k] != files[0])
          throw std::runtime_error(std::string(variant.name) + ": the file at " +
                                   std::to_string(threads[k]) + " threads differs");
        const double time = median(seconds[k]);
        std::cout << std::fixed << "| " << variant.name << " | " << threads[k] << " | "
                  << std::setprecision(3) << time << " | " << std::setprecision(0)
                  << static_cast<double>(files[k].size()) / 1e6 / time << " | "
                  << std::setprecision(2) << median(seconds[0]) / time << " |\n";
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "meshwrite: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
