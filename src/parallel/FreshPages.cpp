#include "parallel/FreshPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "meshprobe/Threads.h"

namespace meshprobe::parallel {

namespace {

// Below this, the chunks' start costs more than one thread's work on the pages.
constexpr std::size_t kLeast = std::size_t{4} << 20;
// Whole huge pages of the usual size, so that no two chunks work on one.
constexpr std::size_t kChunk = std::size_t{2} << 20;

// The start of the first whole chunk at or behind `address`.
std::uintptr_t firstWholeChunk(std::uintptr_t address) {
  return (address + kChunk - 1) / kChunk * kChunk;
}

// Gives `advice` for the pages of [begin, begin + bytes) in chunks side by side, where the range
// is large enough and there is more than one thread. Pages in front of the first whole chunk and
// behind the last whole page are left out. Gives where the advised pages begin: the range's end
// where it gave none.
std::uintptr_t adviseInChunks(const void* begin, std::size_t bytes, int advice) {
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  if (bytes < kLeast || threadCount() == 1) return start + bytes;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = firstWholeChunk(start);
  const std::uintptr_t last = (start + bytes) / page * page;
  if (last <= first) return start + bytes;
  forEachChunk(last - first, kChunk,
               [first, advice](std::size_t from, std::size_t to, std::size_t) {
                 ::madvise(reinterpret_cast<void*>(first + from), to - from, advice);
               });
  return first;
}

// Asks for huge pages for the whole huge pages of a large range. The allocator gets some of its
// memory without that advice (mimalloc's first region, say: the node coordinates' room), where the
// kernel then clears, maps and later unmaps 4 KB pages one by one, several times slower.
void adviseHugePages(void* begin, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  if (bytes < kLeast) return;
  const std::uintptr_t first = firstWholeChunk(start);
  const std::uintptr_t last = (start + bytes) / kChunk * kChunk;
  // A kernel without transparent huge pages refuses the advice: the pages stay small.
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)bytes;
#endif
}

}  // namespace

void prepareRoom(void* begin, std::size_t bytes) {
  adviseHugePages(begin, bytes);
#if defined(MADV_POPULATE_WRITE)
  // One thread would fault the same pages in, and then write them a second time from memory
  // rather than while the kernel's clearing left them in the cache. A kernel without the advice
  // refuses it, and the growth then faults as before.
  adviseInChunks(begin, bytes, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)bytes;
#endif
}

void mapPages(const void* begin, std::size_t bytes) {
#if defined(MADV_POPULATE_READ)
  // The pages in front of the first whole chunk, and all of a small range, on this thread; a
  // kernel without the advice refuses it, and the pages are faulted in as they are read.
  const std::uintptr_t head = adviseInChunks(begin, bytes, MADV_POPULATE_READ);
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = start / page * page;
  if (head > from) ::madvise(reinterpret_cast<void*>(from), head - from, MADV_POPULATE_READ);
#else
  (void)begin;
  (void)bytes;
#endif
}

void dropPages(const void* begin, std::size_t bytes) noexcept {
#if defined(MADV_DONTNEED)
  // The munmap after it does whatever this leaves, so a failure to start the chunks costs
  // nothing but time.
  try {
    adviseInChunks(begin, bytes, MADV_DONTNEED);
  } catch (...) {
  }
#else
  (void)begin;
  (void)bytes;
#endif
}

}  // namespace meshprobe::parallel
