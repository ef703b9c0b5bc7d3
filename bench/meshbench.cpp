// meshbench: times every phase of the demonstration on meshgen boxes against a baseline that
// only extracts every number of the same file with std::ifstream >> double.
//
// Each of R rounds (R >= 5) measures every box size once, and for each size does, in this order:
//   1. the baseline on the file;
//   2. an unmeasured warm-up run of the demonstration (below);
//   3. the demonstration's phases in a forked child, each timed alone, with standard output sent
//      to /dev/null as a user's redirected run would have it;
//   4. the whole demonstration: the built meshprobe as a child process, stdout to /dev/null,
//      timed from spawn to exit, its peak resident memory taken from wait4.
// The warm-up: on a virtual machine whose host takes back the memory that the guest has freed
// (free page reporting, ballooning), the first touch of such memory costs the host's work too,
// and a run that follows an idle spell or a smaller run pays it for most of its memory: the
// demonstration on 6x10^6 tetrahedra took 6.0 s after 20 s of idleness and 3.2 s right after
// another run. The host takes memory back within seconds, so the warm-up runs right before the
// measured runs; every measured run then finds the machine in the same state, whatever ran
// before it. What the cold state costs is the machine's and is left out of the comparison.
// The table shows medians over the runs. Times per element are for comparing sizes: a phase
// that grows linearly keeps its time per element.
//
// `meshbench --measure baseline|phases FILE` measures one thing once in this process and prints
// it as "key value" lines, for bench/compare-peers.py, which interleaves it with the peers' runs.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Allocator.h"
#include "ProcessMemory.h"
#include "formats/FormatModules.h"
#include "meshprobe/AneuMeshLoader.h"
#include "meshprobe/MeshLoader.h"
#include "meshprobe/MeshOperations.h"

extern char** environ;

namespace {

const char* const kUsage =
    "usage: meshbench [--runs R] [--dir DIR] [N ...]\n"
    "       meshbench --compact [--runs R] [--dir DIR] [N ...]\n"
    "       meshbench --scale [--dir DIR] [N]\n"
    "\n"
    "Times the demonstration of meshprobe on N x N x N meshgen boxes (6 N^3 tetrahedra) against\n"
    "a baseline that reads every number of the same file with std::ifstream >> double.\n"
    "  --runs R   runs per size, the median is shown (default 5, at least 5; --compact: 1)\n"
    "  --dir DIR  where the generated meshes are written (default /tmp/meshbench)\n"
    "  N ...      box sizes (default 12 26 40 60 80 100: about 10^4 to 6x10^6 tetrahedra)\n"
    "  --compact  instead, the compact mesh: ANEU load against wc -w on the same file, refine,\n"
    "             and the bytes per tetrahedron of its tables and of the process (default sizes\n"
    "             60 100)\n"
    "  --scale    --compact once on one box, by default 260^3 (1.05x10^8 tetrahedra, a file of\n"
    "             about 4 GB): what checking and refining such a mesh takes\n"
    "\n"
    "usage: meshbench --measure baseline|phases FILE\n"
    "\n"
    "Measures the baseline or the demonstration's phases once on FILE in this process and prints\n"
    "\"key value\" lines: seconds (of each phase), resident memory before and at its peak (kB).\n";

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// ---------------------------------------------------------------------------------------------
// Child processes

struct ChildRun {
  double seconds = 0;
  long peakKilobytes = 0;
};

// Runs `args` with standard output sent to `outputPath` and waits for it.
ChildRun runChild(const std::vector<std::string>& args, const std::string& outputPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  ChildRun run;
  const Clock::time_point start = Clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    throw std::runtime_error("cannot run " + args[0] + ": " + std::strerror(spawned));
  int status = 0;
  struct rusage usage {};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR)
      throw std::runtime_error("wait4 failed: " + std::string(std::strerror(errno)));
  }
  run.seconds = secondsSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(args[0] + " failed on " + (args.size() > 1 ? args[1] : ""));
  }
  run.peakKilobytes = usage.ru_maxrss;
  return run;
}

// ---------------------------------------------------------------------------------------------
// The baseline: every number of the file extracted into a double, nothing else.

struct BaselineRun {
  double seconds = 0;
  long long numbers = 0;
};

BaselineRun runBaseline(const std::string& path) {
  const Clock::time_point start = Clock::now();
  std::ifstream in(path);
  double value = 0;
  double sum = 0;  // keeps the extraction from being optimised away
  long long numbers = 0;
  while (in >> value) {
    sum += value;
    ++numbers;
  }
  BaselineRun run{secondsSince(start), numbers};
  if (sum == -1.0) std::cerr << "";  // uses sum
  return run;
}

// ---------------------------------------------------------------------------------------------
// The demonstration's phases, in process

// Sends standard output to /dev/null while it lives.
class SilencedStdout {
 public:
  SilencedStdout() {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    ::close(devNull);
  }
  ~SilencedStdout() {
    std::cout.flush();
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  SilencedStdout(const SilencedStdout&) = delete;
  SilencedStdout& operator=(const SilencedStdout&) = delete;

 private:
  int saved_ = -1;
};

const std::vector<std::string> kPhases = {"load",      "queries", "neighbours",
                                          "insertion", "copy",    "teardown"};

// Phase results whose key starts with this are the bytes by which the phase changed the resident
// memory: memory that a phase touches for the first time costs the kernel's work on every page,
// memory that the process freed earlier and still holds does not.
const char* const kGrowth = "grow:";

double residentBytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0;
  double resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

void printIds(const std::vector<int>& ids) {
  for (const int id : ids) std::cout << id << " ";
  std::cout << std::endl;
}

// Times each phase as the demonstration runs it; the sum is the work of the demonstration
// without the process's start and exit.
std::map<std::string, double> runPhases(const std::string& path) {
  std::map<std::string, double> seconds;
  const SilencedStdout silenced;
  double resident = residentBytes();
  const auto finish = [&](const char* phase, Clock::time_point start) {
    seconds[phase] = secondsSince(start);
    const double now = residentBytes();
    seconds[std::string(kGrowth) + phase] = now - resident;
    resident = now;
  };

  Clock::time_point start = Clock::now();
  std::unique_ptr<MeshLoader> loader = std::make_unique<AneuMeshLoader>();
  loader->LoadMesh(path);
  finish("load", start);
  seconds["elements"] = static_cast<double>(loader->Get_FiniteElements().size());

  start = Clock::now();
  printIds(loader->Get_FE_by_material(1));
  printIds(loader->Get_FE_by_nodes(2, 4, 7));
  finish("queries", start);

  // The neighbour sets are made, one of them printed, and released, as the demonstration does.
  start = Clock::now();
  {
    const std::vector<std::set<int>> neighbours = loader->Get_neighbors();
    if (neighbours.size() > 8) {
      for (const int id : neighbours[8]) std::cout << id << " ";
    }
    std::cout << std::endl;
  }
  finish("neighbours", start);

  start = Clock::now();
  loader->Insertion();
  finish("insertion", start);

  start = Clock::now();
  {
    const std::vector<FiniteElement> elements = loader->Get_FiniteElements();
    if (!elements.empty()) std::cout << elements[0];
  }
  finish("copy", start);

  start = Clock::now();
  loader.reset();
  finish("teardown", start);
  return seconds;
}

// A fresh process for every run: a process that has loaded a mesh before keeps the freed memory
// and finds it mapped the next time, which the demonstration, a fresh process, never does.
// `phases` runs in the child and reports its values through a pipe.
std::map<std::string, double> inChild(
    const std::function<std::map<std::string, double>(const std::string&)>& phases,
    const std::string& path) {
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("pipe failed");
  std::cout.flush();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(channel[0]);
    std::string report;
    try {
      for (const auto& [phase, value] : phases(path))
        report += phase + " " + std::to_string(value) + "\n";
    } catch (const std::exception& error) {
      std::cerr << "meshbench: " << error.what() << "\n";
      ::_exit(1);
    }
    const bool written =
        ::write(channel[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the run failed on " + path);
  std::map<std::string, double> values;
  std::istringstream lines(report);
  std::string phase;
  double value = 0;
  while (lines >> phase >> value) values[phase] = value;
  return values;
}

// ---------------------------------------------------------------------------------------------
// One box size

struct SizeResult {
  long long cubes = 0;
  long long elements = 0;
  double fileBytes = 0;
  long long numbers = 0;
  double baseline = 0;
  std::map<std::string, double> phases;
  double whole = 0;
  double peakBytes = 0;
};

std::string generateBox(const std::string& dir, long long cubes) {
  const std::string path = dir + "/box-" + std::to_string(cubes) + ".aneu";
  runChild({MESHGEN_BINARY, std::to_string(cubes), "-o", path}, "/dev/null");
  return path;
}

double fileSize(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + path);
  return static_cast<double>(status.st_size);
}

// The samples of one box size, gathered over the rounds.
struct SizeSamples {
  std::string path;
  std::vector<double> baseline;
  std::vector<double> whole;
  std::vector<double> peak;
  std::map<std::string, std::vector<double>> phases;
};

void measureOnce(SizeResult& result, SizeSamples& samples) {
  const BaselineRun base = runBaseline(samples.path);
  samples.baseline.push_back(base.seconds);
  result.numbers = base.numbers;
  // A warm-up run of the demonstration, not measured: see the note at the top of the file.
  runChild({MESHPROBE_BINARY, samples.path}, "/dev/null");
  for (const auto& [phase, value] : inChild(runPhases, samples.path))
    samples.phases[phase].push_back(value);
  const ChildRun demo = runChild({MESHPROBE_BINARY, samples.path}, "/dev/null");
  samples.whole.push_back(demo.seconds);
  samples.peak.push_back(static_cast<double>(demo.peakKilobytes) * 1024);
}

// Every round measures every size once, so that a machine that runs faster or slower for a
// while shifts all sizes alike instead of the one that happened to be measured then.
std::vector<SizeResult> measureSizes(const std::string& dir, const std::vector<long long>& sizes,
                                     int runs) {
  std::vector<SizeResult> results(sizes.size());
  std::vector<SizeSamples> samples(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    results[i].cubes = sizes[i];
    results[i].elements = 6 * sizes[i] * sizes[i] * sizes[i];
    samples[i].path = generateBox(dir, sizes[i]);
    results[i].fileBytes = fileSize(samples[i].path);
  }
  for (int run = 0; run < runs; ++run) {
    std::cerr << "round " << run + 1 << " of " << runs << ":" << std::flush;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      measureOnce(results[i], samples[i]);
      std::cerr << " " << sizes[i] << "^3" << std::flush;
    }
    std::cerr << "\n";
  }
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    results[i].baseline = median(samples[i].baseline);
    results[i].whole = median(samples[i].whole);
    results[i].peakBytes = median(samples[i].peak);
    for (const auto& [phase, values] : samples[i].phases) results[i].phases[phase] = median(values);
  }
  return results;
}

std::string machineDescription();
std::string fixed(double value, int digits);

// ---------------------------------------------------------------------------------------------
// The compact mesh

// Bytes that the process holds of its own (anonymous memory), which leaves out the mapped file.
double anonymousBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    double kilobytes = 0;
    if (key == "RssAnon:" && status >> kilobytes) return kilobytes * 1024;
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

template <typename T>
double bytesOf(const std::vector<T>& values) {
  return static_cast<double>(values.capacity() * sizeof(T));
}

double bytesOf(const meshprobe::IdTable& table) {
  return bytesOf(table.ids()) + bytesOf(table.offsets());
}

// What the tables hold, allocated room included: nodes, summits, both id tables and their tags.
double tableBytes(const meshprobe::Mesh& mesh) {
  return bytesOf(mesh.coordinates) + bytesOf(mesh.summits) + bytesOf(mesh.elements) +
         bytesOf(mesh.materials) + bytesOf(mesh.boundary) + bytesOf(mesh.borders);
}

// load, check (volumes and flatness of every element), refine; the tables' bytes and the
// process's own after load and after refine, and its peak resident memory (the mapped file
// included), each in a key of its own.
std::map<std::string, double> runCompactPhases(const std::string& path) {
  std::map<std::string, double> result;
  const double before = anonymousBytes();
  Clock::time_point start = Clock::now();
  meshprobe::Mesh mesh = meshprobe::readAneu(path);
  result["load"] = secondsSince(start);
  result["tables:load"] = tableBytes(mesh);
  result["anon:load"] = anonymousBytes() - before;

  start = Clock::now();
  const std::vector<double> volumes = meshprobe::volumes(mesh);
  const std::vector<std::uint8_t> flat = meshprobe::flatElements(mesh);
  result["check"] = secondsSince(start);
  result["negative"] = static_cast<double>(
      std::count_if(volumes.begin(), volumes.end(), [](double v) { return v <= 0; }));
  result["flat"] = static_cast<double>(std::count(flat.begin(), flat.end(), 1));

  start = Clock::now();
  meshprobe::refine(mesh);
  result["refine"] = secondsSince(start);
  result["tables:refine"] = tableBytes(mesh);
  result["anon:refine"] = anonymousBytes() - before;
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  result["peak"] = static_cast<double>(usage.ru_maxrss) * 1024;
  return result;
}

void measureCompact(const std::string& dir, const std::vector<long long>& sizes, int runs) {
  std::cout << "Machine: " << machineDescription() << "; " << runs << " run(s) per size.\n"
            << "Compact mesh, median times in milliseconds; bytes per tetrahedron of the tables "
               "(allocated room) and of the process's own memory (the mapped file left out).\n\n"
            << "| box | tetrahedra | file MB | wc -w ms | load ms | load/wc | load MB/s | "
               "B/tet tables | B/tet process | check ms | refine ms | B/tet tables refined | "
               "B/tet process refined | peak RSS MB |\n"
            << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const long long cubes : sizes) {
    const std::string path = generateBox(dir, cubes);
    const double elements = 6.0 * static_cast<double>(cubes * cubes * cubes);
    std::vector<double> wordCount;
    std::map<std::string, std::vector<double>> samples;
    for (int run = 0; run < runs; ++run) {
      // In the locale where wc counts fastest here: C.UTF-8 takes 0.23 s on the 60^3 box's
      // file, C 0.29 s.
      wordCount.push_back(
          runChild({"/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/wc", "-w", path}, "/dev/null")
              .seconds);
      for (const auto& [key, value] : inChild(runCompactPhases, path))
        samples[key].push_back(value);
    }
    const auto at = [&](const char* key) { return median(samples.at(key)); };
    const double wc = median(wordCount);
    const double bytes = fileSize(path);
    std::cout << "| " << cubes << "^3 | " << static_cast<long long>(elements) << " | "
              << fixed(bytes / 1e6, 1) << " | " << fixed(wc * 1e3, 1) << " | "
              << fixed(at("load") * 1e3, 1) << " | " << fixed(at("load") / wc, 3) << " | "
              << fixed(bytes / 1e6 / at("load"), 0) << " | "
              << fixed(at("tables:load") / elements, 1) << " | "
              << fixed(at("anon:load") / elements, 1) << " | " << fixed(at("check") * 1e3, 1)
              << " | " << fixed(at("refine") * 1e3, 1) << " | "
              << fixed(at("tables:refine") / elements, 1) << " | "
              << fixed(at("anon:refine") / elements, 1) << " | " << fixed(at("peak") / 1e6, 0)
              << " |" << std::endl;
    if (at("negative") != 0 || at("flat") != 0)
      std::cout << "  (a meshgen box with " << at("negative") << " non-positive and " << at("flat")
                << " flat elements: meshgen changed?)\n";
  }
}

// ---------------------------------------------------------------------------------------------
// Report

std::string fixed(double value, int digits) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(digits) << value;
  return text.str();
}

void printTables(const std::vector<SizeResult>& results) {
  std::cout << "Times in milliseconds (median), ratios to the baseline of the same run.\n\n";
  std::cout << "| box | tetrahedra | file MB | baseline ms | load ms | load/baseline | whole ms "
               "| whole/baseline | load MB/s | load Melem/s | peak RSS MB | RSS/file |\n";
  std::cout << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const SizeResult& r : results) {
    const double load = r.phases.at("load");
    std::cout << "| " << r.cubes << "^3 | " << r.elements << " | " << fixed(r.fileBytes / 1e6, 1)
              << " | " << fixed(r.baseline * 1e3, 1) << " | " << fixed(load * 1e3, 1) << " | "
              << fixed(load / r.baseline, 3) << " | " << fixed(r.whole * 1e3, 1) << " | "
              << fixed(r.whole / r.baseline, 3) << " | " << fixed(r.fileBytes / 1e6 / load, 0)
              << " | " << fixed(r.elements / 1e6 / load, 1) << " | " << fixed(r.peakBytes / 1e6, 1)
              << " | " << fixed(r.peakBytes / r.fileBytes, 2) << " |\n";
  }

  std::cout << "\nPhases in milliseconds (median):\n\n| box |";
  for (const std::string& phase : kPhases) std::cout << " " << phase << " |";
  std::cout << " sum | whole |\n|---|";
  for (std::size_t i = 0; i < kPhases.size() + 2; ++i) std::cout << "---:|";
  std::cout << "\n";
  for (const SizeResult& r : results) {
    double sum = 0;
    std::cout << "| " << r.cubes << "^3 |";
    for (const std::string& phase : kPhases) {
      sum += r.phases.at(phase);
      std::cout << " " << fixed(r.phases.at(phase) * 1e3, 1) << " |";
    }
    std::cout << " " << fixed(sum * 1e3, 1) << " | " << fixed(r.whole * 1e3, 1) << " |\n";
  }

  std::cout
      << "\nResident memory added by each phase, MB per million tetrahedra (median):\n\n| box |";
  for (const std::string& phase : kPhases) std::cout << " " << phase << " |";
  std::cout << "\n|---|";
  for (std::size_t i = 0; i < kPhases.size(); ++i) std::cout << "---:|";
  std::cout << "\n";
  for (const SizeResult& r : results) {
    std::cout << "| " << r.cubes << "^3 |";
    for (const std::string& phase : kPhases) {
      const double bytes = r.phases.at(kGrowth + phase);
      std::cout << " " << fixed(bytes / 1e6 / (static_cast<double>(r.elements) / 1e6), 1) << " |";
    }
    std::cout << "\n";
  }

  // Linearity is judged from the first size of at least 10^5 elements.
  const auto reference = std::find_if(results.begin(), results.end(),
                                      [](const SizeResult& r) { return r.elements >= 100000; });
  std::cout << "\nNanoseconds per tetrahedron (median); in brackets the ratio to the first box "
               "of at least 10^5 tetrahedra:\n\n| box |";
  for (const std::string& phase : kPhases) std::cout << " " << phase << " |";
  std::cout << " whole | baseline |\n|---|";
  for (std::size_t i = 0; i < kPhases.size() + 2; ++i) std::cout << "---:|";
  std::cout << "\n";
  const auto perElement = [](const SizeResult& r, double seconds) {
    return seconds * 1e9 / static_cast<double>(r.elements);
  };
  const auto cell = [&](const SizeResult& r, double seconds, double referenceSeconds) {
    std::string text = " " + fixed(perElement(r, seconds), 1);
    if (reference != results.end() && r.elements >= 100000) {
      text +=
          " (" + fixed(perElement(r, seconds) / perElement(*reference, referenceSeconds), 2) + ")";
    }
    return text + " |";
  };
  for (const SizeResult& r : results) {
    std::cout << "| " << r.cubes << "^3 |";
    for (const std::string& phase : kPhases) {
      std::cout << cell(r, r.phases.at(phase),
                        reference != results.end() ? reference->phases.at(phase) : 0);
    }
    std::cout << cell(r, r.whole, reference != results.end() ? reference->whole : 0);
    std::cout << cell(r, r.baseline, reference != results.end() ? reference->baseline : 0) << "\n";
  }
}

struct Options {
  bool compact = false;
  bool scale = false;
  int runs = 0;  // 0: the mode's default
  std::string dir = "/tmp/meshbench";
  std::vector<long long> cubes;
};

Options parseOptions(int argc, char* argv[]) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      std::exit(0);
    }
    if ((arg == "--runs" || arg == "--dir") && i + 1 >= argc) {
      throw std::invalid_argument(arg + " needs a value");
    }
    if (arg == "--compact" || arg == "--scale") {
      options.compact = true;
      options.scale = arg == "--scale";
    } else if (arg == "--runs") {
      options.runs = std::stoi(argv[++i]);
      if (options.runs < 1) throw std::invalid_argument("--runs must be at least 1");
    } else if (arg == "--dir") {
      options.dir = argv[++i];
    } else {
      std::size_t used = 0;
      const long long cubes = std::stoll(arg, &used);
      if (used != arg.size() || cubes < 1) {
        throw std::invalid_argument("expected a box size N of at least 1, got '" + arg + "'");
      }
      options.cubes.push_back(cubes);
    }
  }
  if (options.scale) options.runs = 1;
  if (options.runs == 0) options.runs = options.compact ? 1 : 5;
  // The demonstration's medians need five runs; the compact mesh's one run per size is mostly
  // about memory, which does not vary.
  if (!options.compact && options.runs < 5)
    throw std::invalid_argument("--runs must be at least 5");
  if (options.cubes.empty() && options.scale) options.cubes = {260};
  if (options.cubes.empty() && options.compact) options.cubes = {60, 100};
  if (options.cubes.empty()) options.cubes = {12, 26, 40, 60, 80, 100};
  return options;
}

std::string machineDescription() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  std::string model = "unknown CPU";
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  return model + ", " + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " logical CPUs";
}

int measureSingle(const std::string& what, const std::string& path) {
  const long before = statusKilobytes("VmRSS");
  std::map<std::string, double> values;
  if (what == "baseline") {
    const BaselineRun run = runBaseline(path);
    values["seconds"] = run.seconds;
    values["numbers"] = static_cast<double>(run.numbers);
  } else if (what == "phases") {
    values = runPhases(path);
  } else {
    throw std::invalid_argument("--measure takes baseline or phases, not '" + what + "'");
  }
  values["rss_before_kb"] = static_cast<double>(before);
  values["peak_kb"] = static_cast<double>(statusKilobytes("VmHWM"));
  std::cout << std::setprecision(9);
  for (const auto& [key, value] : values) std::cout << key << " " << value << "\n";
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  useLargeAllocatorPages();
  try {
    if (argc == 4 && std::string(argv[1]) == "--measure") return measureSingle(argv[2], argv[3]);
    const Options options = parseOptions(argc, argv);
#ifndef NDEBUG
    std::cerr << "meshbench: warning: not a Release build, the times mean little\n";
#endif
    ::mkdir(options.dir.c_str(), 0755);
    if (options.compact) {
      measureCompact(options.dir, options.cubes, options.runs);
      return 0;
    }
    const std::vector<SizeResult> results = measureSizes(options.dir, options.cubes, options.runs);
    std::cout << "Machine: " << machineDescription() << "; " << options.runs << " runs per size.\n";
    printTables(results);
  } catch (const std::exception& error) {
    std::cerr << "meshbench: " << error.what() << "\n\n" << kUsage;
    return 1;
  }
  return 0;
}
