/*
 * Carries one run of a subcommand from its parsed options to a loaded mesh and a written output. A
 * subcommand that writes first settles the output path and format, so that a usage error shows
 * before a long read, then loads the mesh, changes it and stores it. The path settled in that
 * first step is kept in the session, and storing relies on it. The session also keeps the path
 * that failures are reported for, which moves from the input to the output when storing begins.
 * The functions at the end bind the command line to the shared options that all of this reads.
 */
#include <sys/stat.h>

#include <iostream>

#include "meshprobe/Exceptions.h"
#include "meshprobe/HeldCells.h"
#include "meshtool/Subcommand.h"

namespace meshtool {

namespace {

// An empty name means that the option was not given. The empty result lets callers fall back to
// the extension, or lets load pass the choice on to the reader.
std::optional<meshprobe::Format> namedFormat(const std::string& name) {
  if (name.empty()) return std::nullopt;
  return meshprobe::formatFromName(name);
}

// The size of a regular file, to show the rate it was read or written at; 0 for anything else.
double regularFileBytes(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<double>(status.st_size);
}

}  // namespace

// One is taken off nodeCount(), so it must be at least 1 here. With nodeCount() 5, 2 elements, 6
// boundary cells and no lines or vertices, the total is 4 + 2 + 6 = 12.
std::uint64_t recordsOf(const meshprobe::Mesh& mesh) {
  return mesh.nodeCount() - 1 + mesh.elements.size() + mesh.boundary.size() + mesh.lines.size() +
         mesh.vertices.size();
}

namespace {

// A path that does not exist yet makes stat fail and counts as an ordinary file to be created, so
// the answer is false. stat follows symbolic links, so a link to a device counts as the device.
bool writtenInPlace(const std::string& path) {
  struct stat status {};
  return path == "-" || (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode));
}

// Only translates; whether the format takes these options is checked by requireOptionsTaken, which
// has to run before. An option that was not given leaves the library's default in place.
meshprobe::WriteOptions writeOptionsOf(const CommonOptions& options) {
  meshprobe::WriteOptions write;
  if (!options.mshVersion.empty()) write.mshVersion = options.mshVersion;
  write.binary = options.binary;
  if (options.compress) write.vtuEncoding = meshprobe::WriteOptions::VtuEncoding::Compressed;
  write.compress = options.compress;
  // Set after the compressed encoding, so ASCII would win if both were set; addFormatOptions makes
  // the parser refuse the pair.
  if (options.ascii) write.vtuEncoding = meshprobe::WriteOptions::VtuEncoding::Ascii;
  write.boundary = !options.noBoundary;
  write.sync = !options.noSync;
  return write;
}

meshprobe::ReadOptions readOptionsOf(const CommonOptions& options) {
  meshprobe::ReadOptions read;
  if (!options.materialArray.empty()) read.materialArray = options.materialArray;
  if (!options.borderArray.empty()) read.borderArray = options.borderArray;
  return read;
}

// meshtool's writing options, and which of them the table of formats says a format takes.
struct WritingOption {
  const char* name;
  // A pointer to member, so that one loop can look up each option's own flag in any format's row.
  bool meshprobe::OptionsTaken::*taken;
  bool (*given)(const CommonOptions& options);
};

// The order here is the order in which the error message lists the options. --no-sync and
// --only-tetrahedra have no row, so they are accepted with every format.
const WritingOption kWritingOptions[] = {
    {"--msh", &meshprobe::OptionsTaken::mshVersion,
     [](const CommonOptions& options) { return !options.mshVersion.empty(); }},
    {"--binary", &meshprobe::OptionsTaken::binary,
     [](const CommonOptions& options) { return options.binary; }},
    {"--compress", &meshprobe::OptionsTaken::compress,
     [](const CommonOptions& options) { return options.compress; }},
    {"--ascii", &meshprobe::OptionsTaken::ascii,
     [](const CommonOptions& options) { return options.ascii; }},
    {"--no-boundary", &meshprobe::OptionsTaken::boundary,
     [](const CommonOptions& options) { return options.noBoundary; }},
};

// A writing option that the output's format does not take is a usage error, not ignored.
void requireOptionsTaken(const CommonOptions& options, meshprobe::Format format) {
  const meshprobe::FormatRow& row = meshprobe::formatRow(format);
  std::string taken;
  // The full list of accepted options is built first, because the message of the second loop needs
  // it whichever option is refused. For a format that takes only --msh and --binary, a given
  // --ascii is refused with "which takes --msh, --binary".
  for (const WritingOption& option : kWritingOptions) {
    if (!(row.takes.*option.taken)) continue;
    taken += (taken.empty() ? "" : ", ") + std::string(option.name);
  }
  for (const WritingOption& option : kWritingOptions) {
    if (!option.given(options) || row.takes.*option.taken) continue;
    throw CLI::ValidationError(std::string(option.name) + " does not apply to " + row.title +
                               " output, which takes " +
                               (taken.empty() ? "no writing options" : taken));
  }
}

// The output, given as `meshtool convert IN OUT` (as meshio convert takes it) or with -o.
std::string outputOf(const CommonOptions& options) {
  // Two outputs are refused even when they name the same path.
  if (!options.output.empty() && !options.outputArgument.empty()) {
    throw CLI::ValidationError("two output files given (" + options.outputArgument + " and -o " +
                               options.output + "): give one");
  }
  const std::string output = options.output.empty() ? options.outputArgument : options.output;
  if (output.empty()) {
    throw CLI::ValidationError("no output file given: name it after the input file, or with -o");
  }
  return output;
}

}  // namespace

std::optional<meshprobe::Format> Session::inputFormat() const {
  if (const auto format = namedFormat(options_.from)) return format;
  return meshprobe::formatFromExtension(options_.input);
}

// Tries --to, then the extension of output_, so output_ must be set before the call. An ordinary
// path with an unknown extension yields nothing, which outputFormat turns into a Failure.
std::optional<meshprobe::Format> Session::chosenOutputFormat() const {
  if (const auto format = namedFormat(options_.to)) return format;
  if (const auto format = meshprobe::formatFromExtension(output_)) return format;
  // Standard output, a device or a FIFO has no extension to go by: the input's format.
  if (writtenInPlace(output_)) return inputFormat();
  return std::nullopt;
}

// Settles the path alone, with no check of format or target, for a caller that picks its format
// itself.
const std::string& Session::chooseOutput() {
  output_ = outputOf(options_);
  return output_;
}

meshprobe::WriteOptions Session::writeOptions(meshprobe::Format format) const {
  requireOptionsTaken(options_, format);
  return writeOptionsOf(options_);
}

meshprobe::Format Session::outputFormat() {
  // Stored before anything else, because chosenOutputFormat, the checks below and later store and
  // write all read output_.
  output_ = outputOf(options_);
  const std::optional<meshprobe::Format> format = chosenOutputFormat();
  if (!format) {
    throw Failure{output_, "no format known for this path; give one with --to (" +
                               meshprobe::formatNameList(meshprobe::FormatUse::Write) + ")"};
  }
  requireOptionsTaken(options_, *format);
  // Refused before the input is read: a usage error, not a failed write.
  try {
    meshprobe::requireSetTarget(*format, output_);
  } catch (const std::invalid_argument& refusal) {
    // Rethrown as a validation error so that main prints the usage and exits with kUsage; a
    // Failure would exit with kFailure.
    throw CLI::ValidationError(refusal.what());
  }
  // A write-protected target is refused as cp refuses it, before a long read.
  try {
    meshprobe::requireReplaceable(output_);
  } catch (const MeshWriteError&) {
    throw Failure{output_, "cannot write: Permission denied"};
  }
  return *format;
}

meshprobe::Mesh Session::load() {
  // Set before the read, so that an error thrown by it is reported for the input.
  path_ = options_.input;
  return doing("loading", [&] {
    progress_.begin("loading " + options_.input);
    meshprobe::ReadOptions read = readOptionsOf(options_);
    read.progress = progress_.hook();
    meshprobe::Mesh mesh = meshprobe::read(options_.input, namedFormat(options_.from), read);
    progress_.end(regularFileBytes(options_.input));
    return mesh;
  });
}

void Session::store(const meshprobe::Mesh& mesh, meshprobe::Format format) {
  // From here on errors concern the output, no longer the input.
  path_ = output_;
  const std::vector<meshprobe::CellCount> lost = meshprobe::cellsNotHeld(mesh, format);
  if (lost.empty()) return write(mesh, format);
  const char* const title = meshprobe::formatRow(format).title;
  const std::vector<meshprobe::CellCount> volumeCells = meshprobe::cellsNotHeld(mesh, format, 2);
  // Without --only-tetrahedra a volume cell that the format cannot hold stops the run here, before
  // anything is copied or written. Past this point, only lines and vertices remain to be dropped
  // unless the option was given.
  if (!options_.onlyTetrahedra) {
    try {
      meshprobe::requireVolumeCellsHeld(mesh, format);
    } catch (const std::invalid_argument& refusal) {
      throw Failure{output_, refusal.what() + std::string(" (--only-tetrahedra writes the rest)")};
    }
  }
  // The caller's mesh is const, so the cells are dropped from a copy. This needs memory for a
  // second mesh, but only when there is something to drop.
  meshprobe::Mesh kept = mesh;
  meshprobe::dropCellsNotHeld(kept, format);
  if (kept.elements.empty() && kept.boundary.empty() && kept.lines.empty() &&
      kept.vertices.empty()) {
    throw Failure{output_, "nothing written: " + std::string(title) +
                               " holds none of this mesh's cells (" +
                               meshprobe::describeCounts(lost) + ")"};
  }
  // A mesh that had elements must keep at least one. If a format holds 4 boundary triangles but
  // none of the 10 elements, the run fails instead of writing a bare surface. A mesh without
  // elements from the start passes.
  if (!mesh.elements.empty() && kept.elements.empty()) {
    throw Failure{output_, "nothing written: " + std::string(title) +
                               " holds none of this mesh's elements (" +
                               meshprobe::describeCounts(volumeCells) + ")"};
  }
  // --quiet silences only the note; the cells are dropped all the same.
  if (!options_.quiet) {
    std::cerr << "meshtool: " << output_ << ": dropped " << meshprobe::describeCounts(lost)
              << ", which " << title << " cannot hold" << std::endl;
  }
  write(kept, format);
}

void Session::write(const meshprobe::Mesh& mesh, meshprobe::Format format) {
  progress_.begin("writing " + output_, "records");
  // Not checked against the format again: outputFormat or writeOptions has done that by now.
  meshprobe::WriteOptions options = writeOptionsOf(options_);
  // The total comes from the mesh actually written, which after dropping cells is the smaller
  // copy.
  options.progress = progress_.hook(recordsOf(mesh));
  meshprobe::write(mesh, output_, format, options);
  progress_.end(regularFileBytes(output_));
}

// Not required as CLI11 requires it: a run without it is told so in words ("no mesh file
// given") by requireInput.
void addInput(CLI::App& command, CommonOptions& options, const char* name) {
  // A name without leading dashes makes this a positional argument. CLI11 fills positionals in the
  // order they were added, so a subcommand that writes must call this before addFormatOptions adds
  // OUT.
  command.add_option(name, options.input, "mesh file");
}

// Called by main before the action runs, so load can count on a path that is not empty.
void requireInput(const CommonOptions& options) {
  if (options.input.empty()) throw CLI::ValidationError("no mesh file given");
}

void addJson(CLI::App& command, CommonOptions& options) {
  command.add_flag("--json", options.json, "one JSON object");
}

void addFormatOptions(CLI::App& command, CommonOptions& options, bool writes) {
  // One check serves both --from and --to, so an unknown format name already fails while the
  // command line is parsed.
  const auto formats = CLI::IsMember(meshprobe::formatNames(meshprobe::FormatUse::Any, true));
  command.add_option("--from", options.from, "input format, instead of the extension's")
      ->check(formats);
  command.add_option("--material-array", options.materialArray,
                     "VTU, VTK: the cell data array of the material ids (gmsh:physical, ...)");
  command.add_option("--border-array", options.borderArray,
                     "VTU, VTK: the cell data array of the border ids");
  // A subcommand that only reads stops here and has none of the output options; their fields keep
  // their defaults.
  if (!writes) return;
  command.add_option("OUT", options.outputArgument, "output file, - for standard output");
  command.add_option("-o,--output", options.output, "output file, as OUT");
  command.add_option("--to", options.to, "output format, instead of the extension's")
      ->check(formats);
  command.add_option("--msh", options.mshVersion, "MSH version: 4.1 (default) or 2.2")
      ->check(CLI::IsMember({"4.1", "2.2"}));
  command.add_flag("--binary", options.binary, "MSH, VTK: binary instead of ASCII");
  // Kept in a variable so that --ascii can be declared as excluding it.
  auto* compress =
      command.add_flag("--compress", options.compress,
                       "VTU: zlib-compressed data arrays; XDMF: compressed HDF5 datasets");
  command.add_flag("--ascii", options.ascii, "VTU: readable data arrays")->excludes(compress);
  command.add_flag("--no-boundary", options.noBoundary,
                   "VTU, VTK: leave out the boundary elements");
  command.add_flag("--no-sync", options.noSync,
                   "rename the output into place without waiting for the disk to hold it "
                   "(faster; a power cut soon after may leave it empty or cut short)");
  command.add_flag("--only-tetrahedra", options.onlyTetrahedra,
                   "ANEU, NEU, TetGen, XDMF: write the tetrahedra and triangles of a mesh with "
                   "other cells, and say on standard error what was dropped");
}

}  // namespace meshtool
