// meshtool check: face structure, boundary cover, orientation.

#include <iostream>

#include "meshprobe/Inspection.h"
#include "meshtool/Subcommand.h"

namespace meshtool {

namespace {

int runCheck(Session& session) {
  const CommonOptions& options = session.options();
  const meshprobe::Mesh mesh = session.load();
  return session.doing("checking", [&] {
    session.progress().begin("checking " + options.input);
    const meshprobe::MeshCheck check = meshprobe::check(mesh);
    session.progress().end();
    std::cout << (options.json ? meshprobe::checkJson(check) : meshprobe::checkText(check));
    return check.valid() ? kSuccess : kFailure;
  });
}

Action defineCheck(CLI::App& command, CommonOptions& options) {
  addInput(command, options, "MESH");
  addJson(command, options);
  addFormatOptions(command, options, false);
  return runCheck;
}

}  // namespace

Subcommand check() {
  return {"check", "face structure, boundary cover, orientation",
          "meshtool check MESH [--json] [--from FORMAT]", defineCheck};
}

}  // namespace meshtool
