/*
 * Gives the tests scratch directories, child processes with captured output, and small helpers for
 * files and build paths. A TempDir makes its directory on construction and removes it on
 * destruction. runProgram forks, connects the child's output to two pipes, drains both to their
 * end and only then collects the exit status. That order matters: a child blocked on a full pipe
 * would never exit, and waiting for it first would hang.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "meshprobe/ReadMesh.h"

namespace testsupport {

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
  // that already holds them.
  std::string pattern = (std::filesystem::temp_directory_path() / "meshprobe-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal instead of throwing, which a destructor must
  // not do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
  const std::string file = path_ + "/" + name;
  std::ofstream out(file, std::ios::binary);
  out << content;
  // A stream that failed to open stays failed, so this check covers the open as well.
  if (!out) throw std::runtime_error("cannot write " + file);
  return file;
}

namespace {

// A program built with AddressSanitizer reserves terabytes of address space for its shadow memory
// at start-up and cannot run under any address-space limit; in such a build (the test and the
// program are built alike) the limit is left out, and ASan's own allocator still refuses an
// allocation that the machine cannot hold.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// Reads until end of file and closes `fd`. On a pipe the end comes only when each copy of its
// write end is closed, so the parent has to close its own copies before it calls this.
std::string drain(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingDir, unsigned long long memoryLimit) {
  int outPipe[2];
  int errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argvStore{program};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into argvStore, so it must be complete by now: a later insertion could move
  // the strings.
  for (std::string& arg : argvStore) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // A child that reads its input gets end of file at once instead of waiting on the terminal of
    // the test run.
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    // _exit leaves without flushing the stream buffers copied from the parent, whose text would
    // otherwise appear twice. A relative program path is resolved after this change of directory.
    if (::chdir(workingDir.c_str()) != 0) ::_exit(126);
    if (memoryLimit != 0 && !kUnderAddressSanitizer) {
      const rlimit limit{memoryLimit, memoryLimit};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ProgramRun run;
  // Both pipes are drained at once so that a child that fills one of them cannot block.
  std::thread errReader([&] { run.err = drain(errPipe[0]); });
  run.out = drain(outPipe[0]);
  errReader.join();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit status and reports -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool memoryLimitApplies() {
  return !kUnderAddressSanitizer;
}

std::vector<std::string> entriesOf(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so sorting makes the result comparable with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string meshprobeBinary() {
  return MESHPROBE_BINARY;
}
std::string sourceDir() {
  return MESHPROBE_SOURCE_DIR;
}

std::string meshgenBinary() {
  return MESHGEN_BINARY;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::unique_ptr<MeshLoader> loadMesh(const std::string& path) {
  using meshprobe::StoreFormat;
  return meshprobe::readMesh(path, meshprobe::storeFormatOf(path).value_or(StoreFormat::Neu));
}

}  // namespace testsupport
