// Preloaded into a program under test: every fallocate fails with the errno that
// FALLOCATE_ERRNO gives (EOPNOTSUPP, as on a file system that allocates no blocks ahead, or
// ENOSPC, as on a full disk), and leaves the file FALLOCATE_CALLED beside the test's files, so
// that the test knows the call was made.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

int refuse() {
  if (const char* called = std::getenv("FALLOCATE_CALLED")) {
    const int marker = ::open(called, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (marker >= 0) ::close(marker);
  }
  const char* number = std::getenv("FALLOCATE_ERRNO");
  errno = number != nullptr ? std::atoi(number) : EOPNOTSUPP;
  return -1;
}

}  // namespace

extern "C" int fallocate(int, int, off_t, off_t) {
  return refuse();
}
extern "C" int fallocate64(int, int, off_t, off_t) {
  return refuse();
}
