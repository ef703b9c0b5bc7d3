#include "parallel/Prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "parallel/Parallel.h"

namespace meshprobe::parallel {

namespace {

// Below this a region is faulted in by its writer: a few pages cost less than the tasks.
constexpr std::size_t kLeastBytes = std::size_t{1} << 22;
// Bytes per task: a whole number of huge pages, small enough to share among threads.
constexpr std::size_t kChunkBytes = std::size_t{1} << 23;

std::size_t pageBytes() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

}  // namespace

void prefault(void* begin, std::size_t bytes) {
  if (bytes < kLeastBytes) return;
  const std::size_t page = pageBytes();
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t last = (start + bytes) / page * page;
  if (last <= first) return;
  char* const pages = reinterpret_cast<char*>(first);
  const std::size_t length = last - first;
#ifdef MADV_HUGEPAGE
  ::madvise(pages, length, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  forEachChunk(length, kChunkBytes, [pages](std::size_t from, std::size_t to, std::size_t) {
    ::madvise(pages + from, to - from, MADV_POPULATE_WRITE);
  });
#endif
}

}  // namespace meshprobe::parallel
