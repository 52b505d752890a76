#include "app/platform/platform_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#ifndef _WIN32
#include <sys/mman.h>

#include <cstdint>
#endif

namespace orvane {

#ifdef _WIN32

// Windows grants large pages only to accounts holding the "Lock pages in memory" right, and
// only to memory allocated for them from the start; ordinary pages it is.
void prefer_large_pages(void*, std::size_t) {}

#else

void prefer_large_pages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  if (size < kLargePageBufferMin) return;
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (start + size) & ~(kLargePage - 1);
  // Only a hint: where the system declines, the buffer simply keeps ordinary pages.
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

#endif

#if defined(__GLIBC__)

void return_large_blocks_at_once() {
  // Setting the limit also keeps glibc from moving it and the trim threshold.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
}

#else

// Windows' heap (MinGW's C library allocates from it) hands blocks of about 512 KB and more to
// the system on their own and returns them when freed; there is nothing to set.
void return_large_blocks_at_once() {}

#endif

}  // namespace orvane
