#pragma once

#include <cstddef>
#include <vector>

// Large tables that grow by hundreds of megabytes spend most of their resize in page faults: the
// kernel zeroes every fresh page on the one thread that first touches it. These helpers fault a
// table's fresh pages in on all threads before the table is written, so that the resize itself
// only writes memory that is already there. Nothing about the table's type or contents changes.
namespace meshprobe::parallel {

// Faults in the whole pages of [begin, begin + bytes) for writing, in parallel chunks, when
// several threads run. Only a hint: where the system cannot (an old kernel, a mapping that
// refuses), the pages are faulted in later by whoever touches them, as without it.
void prefault(void* begin, std::size_t bytes);

// values.resize(size) (values from size() on are zero), with the room for the new values
// faulted in by all threads first. A table that shrinks or grows by less than a few pages is
// resized as it is.
template <typename T>
void growZeroed(std::vector<T>& values, std::size_t size) {
  if (size > values.size()) {
    values.reserve(size);
    prefault(values.data() + values.size(), (size - values.size()) * sizeof(T));
  }
  values.resize(size);
}

}  // namespace meshprobe::parallel
