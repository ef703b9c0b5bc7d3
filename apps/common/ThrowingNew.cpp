// The programs' operator new where they are linked with mimalloc. Debian's mimalloc replaces
// operator new with one that aborts the process when memory runs out (it is built as C and
// cannot throw), so a program could not report it. This replacement takes its memory from
// malloc, which is mimalloc's then, and fails as the standard operator new does: it calls the
// new handler while there is one and throws std::bad_alloc otherwise. operator delete stays
// mimalloc's, which frees what its malloc gave.
#ifdef MESHPROBE_WITH_MIMALLOC

#include <cstdlib>
#include <new>

namespace {

void* allocateOrThrow(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* const memory = std::malloc(size)) return memory;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size == 0 ? 1 : size + align - 1) / align * align;
  for (;;) {
    if (void* const memory = std::aligned_alloc(align, rounded)) return memory;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void* operator new(std::size_t size) {
  return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return allocateOrThrow(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateAlignedOrThrow(size, alignment);
}

#endif
