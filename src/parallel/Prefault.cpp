#include "parallel/Prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "meshprobe/Threads.h"
#include "parallel/Parallel.h"

namespace meshprobe::parallel {

namespace {

// Below this a region is faulted in by its writer: a few pages cost less than the tasks.
constexpr std::size_t kLeastBytes = std::size_t{1} << 22;
// Bytes per task: small enough to share a table of a few hundred megabytes among threads.
constexpr std::size_t kChunkBytes = std::size_t{1} << 23;

std::size_t pageBytes() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

}  // namespace

void prefault(void* begin, std::size_t bytes) {
  // One thread faults the pages in as fast when it writes them.
  if (bytes < kLeastBytes || threadCount() == 1) return;
#ifdef MADV_POPULATE_WRITE
  const std::size_t page = pageBytes();
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t last = (start + bytes) / page * page;
  if (last <= first) return;
  char* const pages = reinterpret_cast<char*>(first);
  forEachChunk(last - first, kChunkBytes, [pages](std::size_t from, std::size_t to, std::size_t) {
    ::madvise(pages + from, to - from, MADV_POPULATE_WRITE);
  });
#endif
}

}  // namespace meshprobe::parallel
