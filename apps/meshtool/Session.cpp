#include <sys/stat.h>

#include "meshtool/Subcommand.h"

namespace meshtool {

namespace {

std::optional<meshprobe::Format> namedFormat(const std::string& name) {
  if (name.empty()) return std::nullopt;
  return meshprobe::formatFromName(name);
}

bool writtenInPlace(const std::string& path) {
  struct stat status {};
  return path == "-" || (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode));
}

}  // namespace

std::optional<meshprobe::Format> Session::inputFormat() const {
  if (const auto format = namedFormat(options_.from)) return format;
  return meshprobe::formatFromExtension(options_.input);
}

meshprobe::Format Session::outputFormat() const {
  if (const auto format = namedFormat(options_.to)) return *format;
  if (const auto format = meshprobe::formatFromExtension(options_.output)) return *format;
  // Standard output, a device or a FIFO has no extension to go by: the input's format.
  if (writtenInPlace(options_.output)) {
    if (const auto format = inputFormat()) return *format;
  }
  throw Failure{options_.output, "no format known for this path; give one with --to (" +
                                     meshprobe::formatNameList(meshprobe::FormatUse::Write) + ")"};
}

meshprobe::Mesh Session::load() {
  path_ = options_.input;
  return doing("loading", [&] {
    progress_.begin("loading " + options_.input);
    meshprobe::Mesh mesh = meshprobe::read(options_.input, namedFormat(options_.from));
    progress_.end();
    return mesh;
  });
}

meshprobe::WriteOptions Session::writeOptions() const {
  meshprobe::WriteOptions write = options_.writeOptions;
  write.binary = options_.binary;
  if (options_.compress) write.vtuEncoding = meshprobe::WriteOptions::VtuEncoding::Compressed;
  write.compress = options_.compress;
  if (options_.ascii) write.vtuEncoding = meshprobe::WriteOptions::VtuEncoding::Ascii;
  write.boundary = !options_.noBoundary;
  return write;
}

void Session::store(const meshprobe::Mesh& mesh, meshprobe::Format format) {
  writing(options_.output);
  progress_.begin("writing " + options_.output);
  meshprobe::write(mesh, options_.output, format, writeOptions());
  progress_.end();
}

void addInput(CLI::App& command, CommonOptions& options, const char* name) {
  command.add_option(name, options.input, "mesh file")->required();
}

void addJson(CLI::App& command, CommonOptions& options) {
  command.add_flag("--json", options.json, "one JSON object");
}

void addFormatOptions(CLI::App& command, CommonOptions& options, bool writes) {
  const auto formats = CLI::IsMember(meshprobe::formatNames(meshprobe::FormatUse::Any, true));
  command.add_option("--from", options.from, "input format, instead of the extension's")
      ->check(formats);
  if (!writes) return;
  command.add_option("-o,--output", options.output, "output file, - for standard output")
      ->required();
  command.add_option("--to", options.to, "output format, instead of the extension's")
      ->check(formats);
  command.add_option("--msh", options.writeOptions.mshVersion, "MSH version: 4.1 or 2.2")
      ->check(CLI::IsMember({"4.1", "2.2"}));
  command.add_flag("--binary", options.binary, "MSH: binary instead of ASCII");
  auto* compress =
      command.add_flag("--compress", options.compress,
                       "VTU: zlib-compressed data arrays; XDMF: compressed HDF5 datasets");
  command.add_flag("--ascii", options.ascii, "VTU: readable data arrays")->excludes(compress);
  command.add_flag("--no-boundary", options.noBoundary, "VTU: leave out the boundary elements");
}

}  // namespace meshtool
