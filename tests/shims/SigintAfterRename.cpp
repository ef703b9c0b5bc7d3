// Preloaded into a program under test: the first rename of the run is done and then SIGINT is
// raised at once, as if the user pressed Ctrl-C between two renames of a set of files. Where the
// program holds signals off during the renames, the signal waits until they are all done.
#include <dlfcn.h>

#include <csignal>

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const auto realRename = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
  static bool raised = false;
  const int result = realRename(from, to);
  if (!raised) {
    raised = true;
    std::raise(SIGINT);
  }
  return result;
}
