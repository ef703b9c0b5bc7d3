// Preloaded into a program under test: every fsync fails with EIO, as on a disk that lost the
// written data, so that a test sees what the program does when its output cannot be made durable.
#include <cerrno>

extern "C" int fsync(int) {
  errno = EIO;
  return -1;
}
