#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/ProgramErrors.h"
#include "meshprobe/Mesh.h"
#include "meshprobe/MeshIO.h"
#include "meshtool/Progress.h"

// What meshtool's subcommands share. A subcommand is a unit of its own (info.cpp, query.cpp,
// ...) that defines its options and its run, and one line of the list in Subcommands.cpp.
namespace meshtool {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

// A run's failure, already worded for standard error.
struct Failure {
  std::string path;
  std::string message;
};

// The options that several subcommands take: the mesh, its formats, the output and how it is
// written. A subcommand's own options live in the state of its action.
struct CommonOptions {
  std::string input;
  std::string output;          // -o
  std::string outputArgument;  // the output as the argument after the input
  std::string from;
  std::string to;
  bool json = false;
  bool quiet = false;
  std::string mshVersion;  // empty: not given
  bool binary = false;
  bool compress = false;
  bool ascii = false;
  bool noBoundary = false;
  bool noSync = false;  // the output left to the kernel to write out, unsynced
  // VTU and VTK input: the cell data arrays of the material and border ids ("" for ours).
  std::string materialArray;
  std::string borderArray;
  // Writes what the output format holds of a mesh with other cells (convert, refine).
  bool onlyTetrahedra = false;
};

// What the progress of writing a mesh is shown in: its nodes and cells, all tables.
std::uint64_t recordsOf(const meshprobe::Mesh& mesh);

// One run of a subcommand: its options, its progress on standard error, and the path that a
// failure is reported for.
class Session {
 public:
  explicit Session(const CommonOptions& options)
      : options_(options), progress_(options.quiet), path_(options.input) {}

  const CommonOptions& options() const { return options_; }
  // The output file, -o or the argument after the input, once outputFormat has chosen it.
  const std::string& output() const { return output_; }
  Progress& progress() { return progress_; }
  const std::string& path() const { return path_; }

  // Runs `step` as `activity`, the words that a shortage of memory is reported with ("out of
  // memory while refining IN").
  template <typename Step>
  decltype(auto) doing(const char* activity, Step&& step) {
    return programerrors::whileDoing(activity, std::forward<Step>(step));
  }

  // The input's format: --from, or the extension's.
  std::optional<meshprobe::Format> inputFormat() const;
  // The output's format: --to, the extension's, or for standard output, a device or a FIFO,
  // the input's. Throws Failure when none is known, CLI::ValidationError when no output (or two)
  // is given, or a format of several files that cannot go to the output.
  meshprobe::Format outputFormat();

  meshprobe::Mesh load();
  // Writes `mesh` in `format`. Cells that the format cannot hold: lines and vertices are
  // dropped with a note on standard error; other cells refuse the run unless --only-tetrahedra
  // drops them too. A mesh whose cells would all be dropped is not written (Failure).
  void store(const meshprobe::Mesh& mesh, meshprobe::Format format);

  // For a subcommand that writes its own files (partition): the output file, as outputFormat
  // chooses it; the writing options of the common options, checked against `format`; and the
  // path that failures are reported for from here on (none: the messages name their files).
  const std::string& chooseOutput();
  meshprobe::WriteOptions writeOptions(meshprobe::Format format) const;
  void reportFor(const std::string& path) { path_ = path; }

 private:
  void write(const meshprobe::Mesh& mesh, meshprobe::Format format);
  std::optional<meshprobe::Format> chosenOutputFormat() const;

  const CommonOptions& options_;
  std::string output_;
  Progress progress_;
  std::string path_;
};

// What runs a subcommand once its options are parsed; its exit status.
using Action = std::function<int(Session&)>;

struct Subcommand {
  const char* name;
  const char* summary;  // for --help
  const char* usage;    // the usage line printed after a usage error
  // Adds the subcommand's options to `command` and returns its action.
  Action (*define)(CLI::App& command, CommonOptions& options);
};

// Every subcommand, in the order that help lists them.
const std::vector<Subcommand>& subcommands();

// The options that several subcommands add.
void addInput(CLI::App& command, CommonOptions& options, const char* name);
// Throws CLI::ValidationError when the run names no mesh file.
void requireInput(const CommonOptions& options);
void addJson(CLI::App& command, CommonOptions& options);
void addFormatOptions(CLI::App& command, CommonOptions& options, bool writes);

}  // namespace meshtool
