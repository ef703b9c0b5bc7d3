#pragma once

// The programs' allocator settings. A mesh of millions of elements fills hundreds of megabytes of
// small vectors and tree nodes, and on 4 KB pages the kernel's work of handing out and clearing
// each page costs about as much as the program's own. Where the programs are linked with mimalloc
// (the build defines MESHPROBE_WITH_MIMALLOC then), it is asked for 2 MB pages; a user's
// MIMALLOC_LARGE_OS_PAGES setting still decides. Where the kernel has no such pages to give,
// mimalloc falls back to small ones. With the C library's allocator this does nothing.
#ifdef MESHPROBE_WITH_MIMALLOC
#include <mimalloc.h>
#endif

inline void useLargeAllocatorPages() {
#ifdef MESHPROBE_WITH_MIMALLOC
  mi_option_set_enabled_default(mi_option_large_os_pages, true);
#endif
}
