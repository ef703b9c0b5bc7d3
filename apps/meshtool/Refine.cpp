// meshtool refine: every edge gets a midpoint node.

#include "meshprobe/MeshOperations.h"
#include "meshtool/Subcommand.h"

namespace meshtool {

namespace {

int runRefine(Session& session) {
  const meshprobe::Format format = session.outputFormat();
  // Known before the load: a mesh that is refined is never wasted on a format that refuses it.
  try {
    meshprobe::requireQuadraticHeld(format);
  } catch (const std::invalid_argument& refusal) {
    throw Failure{session.output(), refusal.what()};
  }
  meshprobe::Mesh mesh = session.load();
  return session.doing("refining", [&] {
    Progress& progress = session.progress();
    progress.begin("refining " + session.options().input, "elements");
    meshprobe::requireLinearCells(mesh);
    meshprobe::refine(mesh, progress.hook(mesh.elements.size()));
    session.progress().end(static_cast<double>(mesh.elements.size()), "elements");
    session.store(mesh, format);
    return kSuccess;
  });
}

Action defineRefine(CLI::App& command, CommonOptions& options) {
  addInput(command, options, "IN");
  addFormatOptions(command, options, true);
  return runRefine;
}

}  // namespace

Subcommand refine() {
  return {"refine", "give every edge a midpoint node",
          "meshtool refine IN OUT [--from FORMAT] [--to FORMAT] [write options]", defineRefine};
}

}  // namespace meshtool
