// meshtool info: sizes, extent, materials, borders and volumes.

#include <cstdint>
#include <iostream>

#include "meshprobe/Inspection.h"
#include "meshtool/Subcommand.h"

namespace meshtool {

namespace {

int runInfo(Session& session) {
  const CommonOptions& options = session.options();
  const meshprobe::Mesh mesh = session.load();
  return session.doing("measuring", [&] {
    Progress& progress = session.progress();
    progress.begin("measuring " + options.input, "elements");
    // Without a unit count the hook passes on the amounts just as they are told; the closing line
    // does not depend on them, as end() gets the element count.
    meshprobe::MeshInfo info = meshprobe::info(mesh, progress.hook());
    session.progress().end(static_cast<double>(mesh.elements.size()), "elements");
    // The measuring is given only the mesh, so the file's name and format are filled in here,
    // before either form of the report is made.
    info.file = options.input;
    if (const auto format = session.inputFormat()) info.format = meshprobe::formatName(*format);
    std::cout << (options.json ? meshprobe::infoJson(info) : meshprobe::infoText(info));
    // Nothing here judges the mesh: unlike check, a finished measurement returns kSuccess whatever
    // it found.
    return kSuccess;
  });
}

Action defineInfo(CLI::App& command, CommonOptions& options) {
  addInput(command, options, "MESH");
  addJson(command, options);
  addFormatOptions(command, options, false);
  return runInfo;
}

}  // namespace

Subcommand info() {
  return {"info", "sizes, extent, materials, borders and volumes",
          "meshtool info MESH [--json] [--from FORMAT]", defineInfo};
}

}  // namespace meshtool
