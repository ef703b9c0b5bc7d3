// meshtool quality: the shape measures of every element, summarised, with TetGen's statistics
// and the worst elements.

#include "meshprobe/Quality.h"

#include <iostream>
#include <memory>

#include "meshtool/Subcommand.h"

namespace meshtool {

namespace {

int runQuality(const std::size_t& worst, Session& session) {
  const CommonOptions& options = session.options();
  const meshprobe::Mesh mesh = session.load();
  return session.doing("measuring", [&] {
    const meshprobe::MeshQuality quality = meshprobe::quality(mesh, worst);
    std::cout << (options.json ? meshprobe::qualityJson(quality) : meshprobe::qualityText(quality));
    return kSuccess;
  });
}

Action defineQuality(CLI::App& command, CommonOptions& options) {
  const auto worst = std::make_shared<std::size_t>(0);
  addInput(command, options, "MESH");
  addJson(command, options);
  command.add_option("--worst", *worst, "list the N worst elements of each measure")
      ->type_name("N");
  addFormatOptions(command, options, false);
  return [worst](Session& session) { return runQuality(*worst, session); };
}

}  // namespace

Subcommand quality() {
  return {"quality", "shape measures per element, as gmsh, VTK and TetGen report them",
          "meshtool quality MESH [--json] [--worst N] [--from FORMAT]", defineQuality};
}

}  // namespace meshtool
