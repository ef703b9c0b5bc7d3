// meshtool convert: the mesh in another format.

#include "meshtool/Subcommand.h"

namespace meshtool {

namespace {

int runConvert(Session& session) {
  // Settled before the load, so a failure to choose the format does not first cost the reading of
  // a large mesh.
  const meshprobe::Format format = session.outputFormat();
  const meshprobe::Mesh mesh = session.load();
  return session.doing("converting", [&] {
    session.store(mesh, format);
    return kSuccess;
  });
}

Action defineConvert(CLI::App& command, CommonOptions& options) {
  addInput(command, options, "IN");
  // With true the command also takes --to and the write options, which check and info do without.
  addFormatOptions(command, options, true);
  return runConvert;
}

}  // namespace

Subcommand convert() {
  return {"convert", "write the mesh in another format",
          "meshtool convert IN OUT [--from FORMAT] [--to FORMAT] [write options]", defineConvert};
}

}  // namespace meshtool
