#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "Allocator.h"
#include "common/ProgramErrors.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/OutputCleanup.h"
#include "meshprobe/ShownText.h"
#include "meshprobe/Threads.h"
#include "meshtool/Subcommand.h"

namespace {

using meshtool::kFailure;
using meshtool::kUsage;

void printUsage(const std::string& subcommand) {
  bool printed = false;
  for (const meshtool::Subcommand& command : meshtool::subcommands()) {
    if (subcommand.empty() || subcommand == command.name) {
      std::cerr << (printed ? "       " : "usage: ") << command.usage << '\n';
      printed = true;
    }
  }
  std::cerr << "       meshtool --version | --help | SUBCOMMAND --help" << std::endl;
}

// "info, check, query, refine or convert".
std::string subcommandNames() {
  std::string names;
  const auto& all = meshtool::subcommands();
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (k > 0) names += k + 1 == all.size() ? " or " : ", ";
    names += all[k].name;
  }
  return names;
}

// --threads, or else MESHPROBE_THREADS, checked before any work: a bad count is a usage error.
void chooseThreads(const std::string& threads) {
  try {
    if (threads.empty())
      meshprobe::threadCount();
    else
      meshprobe::setThreadCount(meshprobe::threadCountFromText(threads, "--threads"));
  } catch (const std::invalid_argument& error) {
    throw CLI::ValidationError(error.what());
  }
}

int run(const meshtool::Action& action, const std::string& name,
        const meshtool::CommonOptions& options, const std::string& threads) {
  meshtool::Session session(options);
  try {
    try {
      chooseThreads(threads);
      // A shortage of memory outside the phases that name themselves is one of the load's.
      meshtool::requireInput(options);
      const int status = programerrors::whileDoing("loading", [&] { return action(session); });
      std::cout.flush();
      if (!std::cout) throw meshtool::Failure{"standard output", "cannot write"};
      return status;
    } catch (...) {
      session.progress().abandon();
      throw;
    }
  } catch (const CLI::ValidationError& error) {
    std::cerr << meshprobe::shownText(std::string("meshtool: ") + error.what()) << '\n';
    printUsage(name);
    return kUsage;
  } catch (const meshtool::Failure& failure) {
    programerrors::reportFailure("meshtool", failure.path, failure.message);
  } catch (const programerrors::OutOfMemory& error) {
    programerrors::reportOutOfMemory("meshtool", error.activity(), options.input);
  } catch (const FileNotFoundException& error) {
    // The file named is the one that is missing, which for TetGen may be the .node beside the
    // .ele given.
    const std::string& file = error.file.empty() ? session.path() : error.file;
    programerrors::reportFailure(
        "meshtool", file,
        error.errorNumber == EISDIR ? "is a directory, not a mesh file" : error.what());
  } catch (const MeshFormatError& error) {
    programerrors::reportFailure("meshtool", session.path(), error.what(), true);
  } catch (const MeshWriteError& error) {
    programerrors::reportFailure("meshtool", session.path(), error.what(), true);
  } catch (const std::exception& error) {
    programerrors::reportFailure("meshtool", session.path(), error.what());
  }
  return kFailure;
}

// A run stopped by a signal leaves no temporary file beside its output, then ends as the signal
// would have ended it.
extern "C" void stopBySignal(int signal) {
  meshprobe::removeTemporaryOutputs();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void handleSignals() {
  // A closed pipe on standard output, or a file beyond the size limit, is a write error to
  // report, not a signal to die of.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, stopBySignal);
}

}  // namespace

int main(int argc, char* argv[]) {
  useLargeAllocatorPages();
  handleSignals();

  meshtool::CommonOptions options;
  meshtool::Action action;
  std::string chosen;
  CLI::App app{"Inspect, check, query, refine and convert tetrahedral meshes.", "meshtool"};
  app.set_version_flag("--version", "meshtool " MESHTOOL_VERSION);
  app.require_subcommand(1);
  app.fallthrough();
  app.add_flag("-q,--quiet", options.quiet, "no progress on standard error");
  std::string threads;
  app.add_option(
         "--threads", threads,
         "threads to work on (default: MESHPROBE_THREADS, else every core; 1 runs serially)")
      ->type_name("N");

  for (const meshtool::Subcommand& subcommand : meshtool::subcommands()) {
    CLI::App* command = app.add_subcommand(subcommand.name, subcommand.summary);
    meshtool::Action defined = subcommand.define(*command, options);
    command->callback([&action, &chosen, defined, name = subcommand.name] {
      action = defined;
      chosen = name;
    });
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& request) {
    return app.exit(request);
  } catch (const CLI::CallForAllHelp& request) {
    return app.exit(request);
  } catch (const CLI::CallForVersion& request) {
    return app.exit(request);
  } catch (const CLI::ParseError& error) {
    const auto parsed = app.get_subcommands();
    // CLI11 takes a word that names no subcommand for a missing one.
    if (parsed.empty() && argc > 1 && argv[1][0] != '-')
      std::cerr << "meshtool: unknown subcommand \"" << meshprobe::shownText(argv[1]) << "\"\n";
    else if (parsed.empty() && dynamic_cast<const CLI::RequiredError*>(&error) != nullptr)
      std::cerr << "meshtool: no subcommand given (" << subcommandNames() << ")\n";
    else
      std::cerr << meshprobe::shownText(std::string("meshtool: ") + error.what()) << '\n';
    printUsage(parsed.empty() ? "" : parsed.front()->get_name());
    return kUsage;
  }
  return run(action, chosen, options, threads);
}
