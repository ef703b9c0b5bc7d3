#include "TetGenFuzzing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "MeshFuzzing.h"
#include "formats/FormatModules.h"
#include "meshprobe/MeshLoader.h"
#include "meshprobe/MeshOperations.h"

namespace {

using meshprobe::Mesh;

// A directory of this process for the three files, in memory where the machine has /dev/shm:
// the writer syncs every file it replaces, which a disk would make slow. Removed at exit.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    const char* const base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/meshfuzz-tetgen.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchDirectory() {
    for (const char* name : {"in.node", "in.ele", "in.face", "out.node", "out.ele", "out.face"})
      ::unlink((path_ + "/" + name).c_str());
    ::rmdir(path_.c_str());
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

const ScratchDirectory& scratch() {
  static const ScratchDirectory directory;
  return directory;
}

void writeFile(const std::string& path, std::string_view content) {
  std::FILE* const file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) meshfuzz::require(false, "harness: cannot create " + path);
  // An empty part may have no data pointer at all, which fwrite must not be given.
  const bool written =
      content.empty() || std::fwrite(content.data(), 1, content.size(), file) == content.size();
  meshfuzz::require(std::fclose(file) == 0 && written, "harness: cannot write " + path);
}

// The next part of `rest` up to a NUL (or all of it), which is taken off `rest`.
std::string_view nextPart(std::string_view& rest, bool& found) {
  const std::size_t nul = rest.find('\0');
  found = nul != std::string_view::npos;
  const std::string_view part = rest.substr(0, nul);
  rest = found ? rest.substr(nul + 1) : std::string_view();
  return part;
}

void roundTrip(const Mesh& mesh) {
  const std::string ele = scratch().file("out.ele");
  // A mesh that TetGen's files cannot hold (records of mixed widths, say) is refused.
  meshfuzz::requireRoundTrip(
      mesh, "TetGen", [&] { meshprobe::writeTetGen(mesh, ele); },
      [&] { return meshprobe::readTetGen(ele); });
}

}  // namespace

namespace meshfuzz {

void readTetGenAndExercise(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  bool more = false;
  const std::string_view node = nextPart(rest, more);
  const std::string_view ele = nextPart(rest, more);
  const bool hasFace = more;
  const std::string_view face = nextPart(rest, more);
  writeFile(scratch().file("in.node"), node);
  writeFile(scratch().file("in.ele"), ele);
  if (hasFace) {
    writeFile(scratch().file("in.face"), face);
  } else {
    ::unlink(scratch().file("in.face").c_str());
  }
  silencingOutput([] {
    Mesh mesh;
    if (!tolerating("readTetGen", [&] { mesh = meshprobe::readTetGen(scratch().file("in.ele")); }))
      return;
    requireConsistent(mesh, "TetGen");
    roundTrip(mesh);
    const auto store = meshprobe::toStore(mesh);
    exercise(*store, true);
  });
}

}  // namespace meshfuzz
