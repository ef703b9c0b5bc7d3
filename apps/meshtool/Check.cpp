// meshtool check: face structure, boundary cover, orientation; faults and notes.

#include <cstdint>
#include <iostream>
#include <memory>

#include "meshprobe/Inspection.h"
#include "meshtool/Subcommand.h"

namespace meshtool {

namespace {

int runCheck(const meshprobe::CheckOptions& checkOptions, Session& session) {
  const CommonOptions& options = session.options();
  const meshprobe::Mesh mesh = session.load();
  return session.doing("checking", [&] {
    Progress& progress = session.progress();
    progress.begin("checking " + options.input, "elements");
    // The hook belongs to this run's Progress, so it goes into a copy and the parsed options stay
    // unchanged.
    meshprobe::CheckOptions told = checkOptions;
    // Given the element count, the hook rescales what the check tells: 500 of 2000 on a mesh of
    // 1000 elements is shown as 250 of 1000.
    told.progress = progress.hook(mesh.elements.size());
    const meshprobe::MeshCheck check = meshprobe::check(mesh, told);
    // Stops the redrawing before the report is printed, since both may go to the same terminal.
    session.progress().end(static_cast<double>(mesh.elements.size()), "elements");
    std::cout << (options.json ? meshprobe::checkJson(check) : meshprobe::checkText(check));
    // A check that ran to its end still returns kFailure for a mesh that is not valid, after its
    // report.
    return check.valid() ? kSuccess : kFailure;
  });
}

Action defineCheck(CLI::App& command, CommonOptions& options) {
  // CLI11 fills these fields while parsing, after this function has returned; the action's copy of
  // the pointer keeps them alive.
  const auto checkOptions = std::make_shared<meshprobe::CheckOptions>();
  addInput(command, options, "MESH");
  addJson(command, options);
  command.add_flag(
      "--strict", checkOptions->strict,
      "notes (uncovered open faces, boundary elements inside, unused nodes) are faults");
  command.add_flag("--right-hand-rule", checkOptions->rightHandRule,
                   "elements negative by the right-hand rule are inverted, not only those "
                   "against the rest");
  addFormatOptions(command, options, false);
  return [checkOptions](Session& session) { return runCheck(*checkOptions, session); };
}

}  // namespace

Subcommand check() {
  return {"check", "face structure, boundary cover, orientation",
          "meshtool check MESH [--json] [--strict] [--right-hand-rule] [--from FORMAT]",
          defineCheck};
}

}  // namespace meshtool
