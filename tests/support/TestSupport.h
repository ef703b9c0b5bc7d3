#pragma once

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

class MeshLoader;

namespace testsupport {

// A case of a parameterised table prints by its `name`, in test names and in failure reports:
// `using testsupport::operator<<;` in a test file's namespace makes every such case type print so.
template <typename Case,
          typename = decltype(std::declval<std::ostream&>() << std::declval<const Case&>().name)>
std::ostream& operator<<(std::ostream& out, const Case& row) {
  return out << row.name;
}

// A directory of its own for one test, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes `content` to the file `name` inside the directory and returns its full path.
  std::string write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

struct ProgramRun {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the program did not exit normally
};

// Runs `program` with `args` in `workingDir` and captures both output streams. `memoryLimit`,
// when not zero, caps the child's address space in bytes.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingDir = ".", unsigned long long memoryLimit = 0);

// Whether runProgram's memoryLimit takes effect: not in a build with AddressSanitizer, whose
// shadow memory needs more address space than any limit leaves.
bool memoryLimitApplies();

// The built meshprobe program and the source tree, as the build passes them in.
std::string meshprobeBinary();
std::string sourceDir();
// The built meshgen tool: the path the build passes to the tests that run it, otherwise the one
// beside meshprobe in the same build.
std::string meshgenBinary();

std::string readFile(const std::string& path);

// The names in a directory, sorted.
std::vector<std::string> entriesOf(const std::string& directory);

// Sends std::cout to a string while it lives.
class CoutCapture {
 public:
  CoutCapture() : saved_(std::cout.rdbuf(captured_.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(saved_); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;
  std::string text() const { return captured_.str(); }

 private:
  std::ostringstream captured_;
  std::streambuf* saved_;
};

// A fresh reader of the file's format, chosen by its name as the program chooses (NEU for a name
// that selects neither), with the file loaded quietly.
std::unique_ptr<MeshLoader> loadMesh(const std::string& path);

}  // namespace testsupport
