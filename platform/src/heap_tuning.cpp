#include "platform/heap_tuning.h"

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

}  // namespace platform
