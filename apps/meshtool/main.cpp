#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdint>
#include <exception>
#include <functional>
#include <iostream>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Allocator.h"
#include "common/ProgramErrors.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/Inspection.h"
#include "meshprobe/MeshIO.h"
#include "meshprobe/MeshOperations.h"
#include "meshprobe/OutputCleanup.h"
#include "meshtool/Progress.h"

namespace {

using meshprobe::Format;
using meshprobe::Mesh;

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

// A run's failure, already worded for standard error.
struct Failure {
  std::string path;
  std::string message;
};

// Reader and writer messages mostly start with the path already; it is written once.
void reportFailure(const std::string& path, const std::string& message) {
  std::cerr << "meshtool: ";
  if (!path.empty() && message.compare(0, path.size() + 1, path + ":") != 0)
    std::cerr << path << ": ";
  std::cerr << message << std::endl;
}

// What every subcommand's options fill in.
struct Arguments {
  std::string input;
  std::string output;
  std::string from;
  std::string to;
  bool json = false;
  bool quiet = false;
  std::string queryKind;
  std::vector<std::string> queryValues;
  meshprobe::WriteOptions writeOptions;
  bool binary = false;
  bool compress = false;
  bool ascii = false;
  bool noBoundary = false;
};

std::optional<Format> namedFormat(const std::string& name) {
  if (name.empty()) return std::nullopt;
  return meshprobe::formatFromName(name);
}

std::optional<Format> inputFormat(const Arguments& arguments) {
  if (const auto format = namedFormat(arguments.from)) return format;
  return meshprobe::formatFromExtension(arguments.input);
}

// The phase that a failure or a shortage of memory is reported for.
struct Phase {
  const char* doing = "loading";
  std::string path;
};

Mesh load(const Arguments& arguments, Phase& phase, Progress& progress) {
  phase = {"loading", arguments.input};
  progress.begin("loading " + arguments.input);
  Mesh mesh = meshprobe::read(arguments.input, namedFormat(arguments.from));
  progress.end();
  return mesh;
}

bool writtenInPlace(const std::string& path) {
  struct stat status {};
  return path == "-" || (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode));
}

Format outputFormat(const Arguments& arguments) {
  if (const auto format = namedFormat(arguments.to)) return *format;
  if (const auto format = meshprobe::formatFromExtension(arguments.output)) return *format;
  // Standard output, a device or a FIFO has no extension to go by: the input's format.
  if (writtenInPlace(arguments.output)) {
    if (const auto format = inputFormat(arguments)) return *format;
  }
  throw Failure{arguments.output,
                "no format known for this path; give one with --to (aneu, neu, msh, tetgen, vtu)"};
}

meshprobe::WriteOptions writeOptionsOf(const Arguments& arguments) {
  meshprobe::WriteOptions options = arguments.writeOptions;
  options.binary = arguments.binary;
  if (arguments.compress) options.vtuEncoding = meshprobe::WriteOptions::VtuEncoding::Compressed;
  options.compress = arguments.compress;
  if (arguments.ascii) options.vtuEncoding = meshprobe::WriteOptions::VtuEncoding::Ascii;
  options.boundary = !arguments.noBoundary;
  return options;
}

void store(const Mesh& mesh, const Arguments& arguments, Format format, Phase& phase,
           Progress& progress) {
  phase.path = arguments.output;
  progress.begin("writing " + arguments.output);
  meshprobe::write(mesh, arguments.output, format, writeOptionsOf(arguments));
  progress.end();
}

int runInfo(const Arguments& arguments, Phase& phase, Progress& progress) {
  const Mesh mesh = load(arguments, phase, progress);
  phase.doing = "measuring";
  meshprobe::MeshInfo info = meshprobe::info(mesh);
  info.file = arguments.input;
  if (const auto format = inputFormat(arguments)) info.format = meshprobe::formatName(*format);
  std::cout << (arguments.json ? meshprobe::infoJson(info) : meshprobe::infoText(info));
  return kSuccess;
}

int runCheck(const Arguments& arguments, Phase& phase, Progress& progress) {
  const Mesh mesh = load(arguments, phase, progress);
  phase.doing = "checking";
  progress.begin("checking " + arguments.input);
  const meshprobe::MeshCheck check = meshprobe::check(mesh);
  progress.end();
  std::cout << (arguments.json ? meshprobe::checkJson(check) : meshprobe::checkText(check));
  return check.valid() ? kSuccess : kFailure;
}

// A query's kind, how many ids it takes, and whether they are node ids.
struct QueryKind {
  const char* name;
  std::size_t arguments;
  bool nodeIds;
};

constexpr QueryKind kQueryKinds[] = {{"material", 1, false},     {"nodes", 3, true},
                                     {"edge", 2, true},          {"border", 1, false},
                                     {"border-nodes", 1, false}, {"neighbours", 1, true}};

const QueryKind& queryKindOf(const std::string& name) {
  for (const QueryKind& kind : kQueryKinds) {
    if (name == kind.name) return kind;
  }
  throw CLI::ValidationError("query", "unknown query " + name +
                                          " (material, nodes, edge, border, border-nodes, "
                                          "neighbours)");
}

std::vector<std::int32_t> queryArguments(const QueryKind& kind,
                                         const std::vector<std::string>& values) {
  if (values.size() != kind.arguments) {
    throw CLI::ValidationError(
        "query", std::string(kind.name) + " takes " + std::to_string(kind.arguments) + " id" +
                     (kind.arguments == 1 ? "" : "s") + ", got " + std::to_string(values.size()));
  }
  std::vector<std::int32_t> ids;
  for (const std::string& value : values) {
    std::size_t used = 0;
    long long id = 0;
    try {
      id = std::stoll(value, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != value.size() || id < INT32_MIN || id > INT32_MAX)
      throw CLI::ValidationError("query", "expected a 32-bit integer id, found " + value);
    ids.push_back(static_cast<std::int32_t>(id));
  }
  return ids;
}

std::vector<std::int32_t> neighboursOf(const Mesh& mesh, std::int32_t node) {
  const meshprobe::Adjacency adjacency = meshprobe::neighbours(mesh);
  const auto row = static_cast<std::size_t>(node);
  return {adjacency.ids.begin() + adjacency.offsets[row],
          adjacency.ids.begin() + adjacency.offsets[row + 1]};
}

std::vector<std::int32_t> answer(const Mesh& mesh, const std::string& kind,
                                 const std::vector<std::int32_t>& ids) {
  if (kind == "material") return meshprobe::elementsByMaterial(mesh, ids[0]);
  if (kind == "nodes") return meshprobe::elementsByNodes(mesh, ids[0], ids[1], ids[2]);
  if (kind == "edge") return meshprobe::elementsByEdge(mesh, ids[0], ids[1]);
  if (kind == "border") return meshprobe::boundaryByBorder(mesh, ids[0]);
  if (kind == "border-nodes") return meshprobe::nodesByBorder(mesh, ids[0]);
  return neighboursOf(mesh, ids[0]);
}

int runQuery(const Arguments& arguments, Phase& phase, Progress& progress) {
  const QueryKind& kind = queryKindOf(arguments.queryKind);
  const std::vector<std::int32_t> ids = queryArguments(kind, arguments.queryValues);
  const Mesh mesh = load(arguments, phase, progress);
  phase.doing = "querying";
  const auto lastNode = static_cast<std::int64_t>(mesh.nodeCount()) - 1;
  for (const std::int32_t id : ids) {
    if (kind.nodeIds && (id < 1 || id > lastNode)) {
      throw Failure{arguments.input, "node id " + std::to_string(id) +
                                         " is not a node of the mesh (its node ids run from 1 to " +
                                         std::to_string(lastNode) + ")"};
    }
  }
  const std::vector<std::int32_t> found = answer(mesh, kind.name, ids);
  if (arguments.json) {
    const nlohmann::ordered_json json = {{"query", kind.name}, {"arguments", ids}, {"ids", found}};
    std::cout << json.dump() << '\n';
    return kSuccess;
  }
  std::string line;
  for (const std::int32_t id : found) {
    if (!line.empty()) line += ' ';
    line += std::to_string(id);
  }
  std::cout << line << '\n';
  return kSuccess;
}

int runRefine(const Arguments& arguments, Phase& phase, Progress& progress) {
  const Format format = outputFormat(arguments);
  // Known before the load: a mesh that is refined is never wasted on a format that refuses it.
  if (format == Format::Neu) {
    throw Failure{arguments.output,
                  "cannot write NEU: its records hold 4 node ids, and refining makes quadratic "
                  "elements of 10"};
  }
  Mesh mesh = load(arguments, phase, progress);
  phase.doing = "refining";
  progress.begin("refining " + arguments.input);
  meshprobe::refine(mesh);
  progress.end();
  store(mesh, arguments, format, phase, progress);
  return kSuccess;
}

int runConvert(const Arguments& arguments, Phase& phase, Progress& progress) {
  const Format format = outputFormat(arguments);
  const Mesh mesh = load(arguments, phase, progress);
  phase.doing = "converting";
  store(mesh, arguments, format, phase, progress);
  return kSuccess;
}

// The usage line of each subcommand, printed after a usage error.
constexpr const char* kUsageLines[][2] = {
    {"info", "meshtool info MESH [--json] [--from FORMAT]"},
    {"check", "meshtool check MESH [--json] [--from FORMAT]"},
    {"query",
     "meshtool query MESH (material ID | nodes A B C | edge A B | border ID | border-nodes ID | "
     "neighbours NODE) [--json] [--from FORMAT]"},
    {"refine", "meshtool refine IN -o OUT [--from FORMAT] [--to FORMAT] [write options]"},
    {"convert", "meshtool convert IN -o OUT [--from FORMAT] [--to FORMAT] [write options]"},
};

void printUsage(const std::string& subcommand) {
  bool printed = false;
  for (const auto& usage : kUsageLines) {
    if (subcommand.empty() || subcommand == usage[0]) {
      std::cerr << (printed ? "       " : "usage: ") << usage[1] << '\n';
      printed = true;
    }
  }
  std::cerr << "       meshtool --version | --help | SUBCOMMAND --help" << std::endl;
}

void addFormatOptions(CLI::App& command, Arguments& arguments, bool writes) {
  const auto formats = CLI::IsMember({"aneu", "neu", "msh", "tetgen", "ele", "vtu"});
  command.add_option("--from", arguments.from, "input format, instead of the extension's")
      ->check(formats);
  if (!writes) return;
  command.add_option("-o,--output", arguments.output, "output file, - for standard output")
      ->required();
  command.add_option("--to", arguments.to, "output format, instead of the extension's")
      ->check(formats);
  command.add_option("--msh", arguments.writeOptions.mshVersion, "MSH version: 4.1 or 2.2")
      ->check(CLI::IsMember({"4.1", "2.2"}));
  command.add_flag("--binary", arguments.binary, "MSH: binary instead of ASCII");
  auto* compress =
      command.add_flag("--compress", arguments.compress,
                       "VTU: zlib-compressed data arrays; XDMF: compressed HDF5 datasets");
  command.add_flag("--ascii", arguments.ascii, "VTU: readable data arrays")->excludes(compress);
  command.add_flag("--no-boundary", arguments.noBoundary, "VTU: leave out the boundary elements");
}

using Command = std::function<int(const Arguments&, Phase&, Progress&)>;

int run(const Command& command, const Arguments& arguments) {
  Phase phase{"loading", arguments.input};
  Progress progress(arguments.quiet);
  try {
    try {
      const int status = command(arguments, phase, progress);
      std::cout.flush();
      if (!std::cout) throw Failure{"standard output", "cannot write"};
      return status;
    } catch (...) {
      progress.abandon();
      throw;
    }
  } catch (const CLI::ValidationError& error) {
    std::cerr << "meshtool: " << error.what() << '\n';
    printUsage("query");
    return kUsage;
  } catch (const Failure& failure) {
    reportFailure(failure.path, failure.message);
  } catch (const std::bad_alloc&) {
    std::cerr << programerrors::outOfMemoryLine("meshtool", phase.doing, arguments.input)
              << std::endl;
  } catch (const std::exception& error) {
    reportFailure(phase.path, error.what());
  }
  return kFailure;
}

// A run stopped by a signal leaves no temporary file beside its output, then ends as the signal
// would have ended it.
extern "C" void stopBySignal(int signal) {
  meshprobe::removeTemporaryOutputs();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void handleSignals() {
  // A closed pipe on standard output, or a file beyond the size limit, is a write error to
  // report, not a signal to die of.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, stopBySignal);
}

}  // namespace

int main(int argc, char* argv[]) {
  useLargeAllocatorPages();
  handleSignals();

  Arguments arguments;
  Command command;
  CLI::App app{"Inspect, check, query, refine and convert tetrahedral meshes.", "meshtool"};
  app.set_version_flag("--version", "meshtool " MESHTOOL_VERSION);
  app.require_subcommand(1);
  app.fallthrough();
  app.add_flag("-q,--quiet", arguments.quiet, "no progress on standard error");

  auto* info = app.add_subcommand("info", "sizes, extent, materials, borders and volumes");
  info->add_option("MESH", arguments.input, "mesh file")->required();
  info->add_flag("--json", arguments.json, "one JSON object");
  addFormatOptions(*info, arguments, false);
  info->callback([&] { command = runInfo; });

  auto* check = app.add_subcommand("check", "face structure, boundary cover, orientation");
  check->add_option("MESH", arguments.input, "mesh file")->required();
  check->add_flag("--json", arguments.json, "one JSON object");
  addFormatOptions(*check, arguments, false);
  check->callback([&] { command = runCheck; });

  auto* query = app.add_subcommand("query", "elements, boundary elements or nodes that match");
  query->add_option("MESH", arguments.input, "mesh file")->required();
  query
      ->add_option("QUERY", arguments.queryKind,
                   "material, nodes, edge, border, border-nodes or neighbours")
      ->required();
  query->add_option("IDS", arguments.queryValues, "the query's ids")->required();
  query->add_flag("--json", arguments.json, "one JSON object");
  addFormatOptions(*query, arguments, false);
  query->callback([&] { command = runQuery; });

  auto* refine = app.add_subcommand("refine", "give every edge a midpoint node");
  refine->add_option("IN", arguments.input, "mesh file")->required();
  addFormatOptions(*refine, arguments, true);
  refine->callback([&] { command = runRefine; });

  auto* convert = app.add_subcommand("convert", "write the mesh in another format");
  convert->add_option("IN", arguments.input, "mesh file")->required();
  addFormatOptions(*convert, arguments, true);
  convert->callback([&] { command = runConvert; });

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& request) {
    return app.exit(request);
  } catch (const CLI::CallForAllHelp& request) {
    return app.exit(request);
  } catch (const CLI::CallForVersion& request) {
    return app.exit(request);
  } catch (const CLI::ParseError& error) {
    const auto chosen = app.get_subcommands();
    // CLI11 takes a word that names no subcommand for a missing one.
    if (chosen.empty() && argc > 1 && argv[1][0] != '-')
      std::cerr << "meshtool: unknown subcommand \"" << argv[1] << "\"\n";
    else
      std::cerr << "meshtool: " << error.what() << '\n';
    printUsage(chosen.empty() ? "" : chosen.front()->get_name());
    return kUsage;
  }
  return run(command, arguments);
}
