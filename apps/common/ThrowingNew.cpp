// The programs' operator new where they are linked with mimalloc (meshprobe_use_allocator adds
// this file to them then). Debian's mimalloc replaces operator new with one that aborts the
// process when memory runs out (it is built as C and cannot throw), so a program could not
// report it. This replacement takes its memory from malloc, which is mimalloc's then, and fails
// as the standard operator new does: it calls the new handler while there is one and throws
// std::bad_alloc otherwise. operator delete stays mimalloc's, which frees what its malloc gave.
#include <cstdlib>
#include <new>

namespace {

// The standard's loop: the new handler may free memory and have the allocation tried again.
template <typename Allocate>
void* allocateOrThrow(const Allocate& allocate) {
  for (;;) {
    if (void* const memory = allocate()) return memory;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocate(std::size_t size) {
  return allocateOrThrow([size] { return std::malloc(size == 0 ? 1 : size); });
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size == 0 ? 1 : size + align - 1) / align * align;
  return allocateOrThrow([align, rounded] { return std::aligned_alloc(align, rounded); });
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
