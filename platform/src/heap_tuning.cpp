#include "platform/heap_tuning.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

bool KeepLargeBlocksInHeap() {
#if defined(__GLIBC__)
  // Setting either threshold also stops the library from adapting them by itself.
  return mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapMapThresholdBytes)) == 1 &&
         mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapTrimThresholdBytes)) == 1;
#else
  return false;
#endif
}

void AdviseHugePages(void* block, std::size_t bytes) {
  if (block == nullptr || bytes < 2 * kHugePageBytes) return;
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t begin = (at + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t end = (at + bytes) & ~(kHugePageBytes - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace platform
