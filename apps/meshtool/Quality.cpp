// meshtool quality: the shape measures of every element, summarised, with TetGen's statistics
// and the worst elements; --plot draws the histograms through the Python module.

#include "meshprobe/Quality.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "meshtool/Subcommand.h"

extern char** environ;

namespace meshtool {

namespace {

// The interpreter for which Debian installs matplotlib and the package installs the module.
constexpr const char* kPython = "/usr/bin/python3";

struct QualityOptions {
  std::size_t worst = 0;
  std::string plot;
};

// The folder of this program, where a build tree keeps the module (build/python beside
// build/meshtool); empty when it cannot be told.
std::string programFolder() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  const std::string program(path, static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/'));
}

// The environment with the build tree's module first on PYTHONPATH, when there is one; an
// installed module is on the interpreter's own path.
std::vector<std::string> plotEnvironment() {
  std::vector<std::string> environment;
  const std::string modules = programFolder() + "/python";
  const bool beside = ::access((modules + "/meshprobe/__init__.py").c_str(), R_OK) == 0;
  const char* current = std::getenv("PYTHONPATH");
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "PYTHONPATH=", 11) != 0 || !beside) environment.emplace_back(*entry);
  }
  if (beside)
    environment.push_back("PYTHONPATH=" + modules + (current ? std::string(":") + current : ""));
  return environment;
}

// Runs `python3 -m meshprobe quality MESH --plot FILE`: the arguments go to the interpreter as
// they are, through no shell.
void plot(const CommonOptions& options, const std::string& picture) {
  std::vector<std::string> arguments = {kPython,       "-m",     "meshprobe", "quality",
                                        options.input, "--plot", picture};
  if (!options.from.empty()) arguments.insert(arguments.end(), {"--from", options.from});
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = plotEnvironment();
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // The plotter's report goes nowhere: meshtool has printed its own.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int failed = ::posix_spawn(&child, kPython, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0)
    throw std::runtime_error(std::string("cannot run ") + kPython + ": " + std::strerror(failed));
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(picture + ": the plot was not drawn (" + kPython +
                             " -m meshprobe quality failed: it needs the meshprobe module and "
                             "matplotlib, Debian's python3-matplotlib)");
  }
}

int runQuality(const QualityOptions& quality, Session& session) {
  const CommonOptions& options = session.options();
  const meshprobe::Mesh mesh = session.load();
  return session.doing("measuring", [&] {
    Progress& progress = session.progress();
    progress.begin("measuring " + options.input, "elements");
    const meshprobe::MeshQuality measured =
        meshprobe::qualitySummary(mesh, quality.worst, progress.hook(mesh.elements.size()));
    progress.end(static_cast<double>(mesh.elements.size()), "elements");
    std::cout << (options.json ? meshprobe::qualityJson(measured)
                               : meshprobe::qualityText(measured));
    std::cout.flush();
    if (!quality.plot.empty()) plot(options, quality.plot);
    return kSuccess;
  });
}

Action defineQuality(CLI::App& command, CommonOptions& options) {
  const auto quality = std::make_shared<QualityOptions>();
  addInput(command, options, "MESH");
  addJson(command, options);
  command.add_option("--worst", quality->worst, "list the N worst elements of each measure")
      ->type_name("N");
  command
      .add_option("--plot", quality->plot,
                  "draw the histograms into FILE.png (python3 -m meshprobe quality, matplotlib)")
      ->type_name("FILE.png");
  addFormatOptions(command, options, false);
  return [quality](Session& session) { return runQuality(*quality, session); };
}

}  // namespace

Subcommand quality() {
  return {"quality", "shape measures per element, as gmsh, VTK and TetGen report them",
          "meshtool quality MESH [--json] [--worst N] [--plot FILE.png] [--from FORMAT]",
          defineQuality};
}

}  // namespace meshtool
