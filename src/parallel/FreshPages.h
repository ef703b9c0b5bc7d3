#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "parallel/Parallel.h"

namespace meshprobe::parallel {

// The first write to fresh memory makes the kernel clear its pages, one fault at a time, on the
// thread that writes; a std::vector that grows by `count` values writes them all on one thread.
// This has the kernel map and clear the pages of the room for them first, in chunks side by
// side (where the system can: elsewhere it does nothing), so that the growth only writes.
// Nothing of the vector changes but its capacity.
void prepareRoom(void* begin, std::size_t bytes);

// Maps the pages of `bytes` bytes of a file mapping at `begin` in chunks side by side (one
// thread maps a few hundred MB in tens of ms), as MAP_POPULATE would on one thread.
void mapPages(const void* begin, std::size_t bytes);

// Drops the pages of `bytes` bytes of a mapping at `begin` in chunks side by side, for a munmap
// that follows: munmap clears the page table of a few hundred MB on one thread, holding the
// address space's lock, where the advice clears it by chunks under a shared one. The mapping
// stays; its pages read again as its file (or zero) if touched.
void dropPages(const void* begin, std::size_t bytes) noexcept;

template <typename T>
void growWithPreparedRoom(std::vector<T>& values, std::size_t count) {
  const std::size_t size = values.size() + count;
  // Beyond its capacity the vector grows by doubling, as resize() would have it.
  if (values.capacity() < size) values.reserve(std::max(size, 2 * values.capacity()));
  prepareRoom(values.data() + values.size(), count * sizeof(T));
  values.resize(size);
}

}  // namespace meshprobe::parallel
