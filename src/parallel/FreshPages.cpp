#include "parallel/FreshPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "meshprobe/Threads.h"

namespace meshprobe::parallel {

void prepareRoom(void* begin, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  // Below this, the chunks' start costs more than one thread's faults.
  constexpr std::size_t kLeast = std::size_t{16} << 20;
  // Whole huge pages of the usual size, so that no two chunks clear one.
  constexpr std::size_t kChunk = std::size_t{2} << 20;
  // One thread would fault the same pages in, and then write them a second time from memory
  // rather than while the kernel's clearing left them in the cache.
  if (bytes < kLeast || threadCount() == 1) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t first = (start + kChunk - 1) / kChunk * kChunk;
  const std::uintptr_t last = (start + bytes) / page * page;
  if (last <= first) return;
  // A kernel without the advice refuses it, and the growth then faults as before.
  forEachChunk(last - first, kChunk, [first](std::size_t from, std::size_t to, std::size_t) {
    ::madvise(reinterpret_cast<void*>(first + from), to - from, MADV_POPULATE_WRITE);
  });
#else
  (void)begin;
  (void)bytes;
#endif
}

}  // namespace meshprobe::parallel
