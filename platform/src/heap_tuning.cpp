#include "platform/heap_tuning.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ on glibc
#include <cstring>
#include <mutex>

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

namespace {

std::size_t Capacity(void* block) {
#if defined(__GLIBC__)
  return malloc_usable_size(block);
#else
  (void)block;
  return 0;
#endif
}

// The freed large blocks kept, newest last; each at most half the bound, so all fit in it.
class LargeBlockCache {
 public:
  void* Take(std::size_t bytes) {
    if (bytes < kHeapMapThresholdBytes) return nullptr;
    std::lock_guard lock(mutex_);
    int best = -1;
    for (int i = 0; i < count_; ++i) {
      const std::size_t c = kept_[i].capacity;
      if (c >= bytes && c - bytes <= c / 4 && (best < 0 || c < kept_[best].capacity)) best = i;
    }
    if (best < 0) return nullptr;
    void* block = kept_[best].block;
    for (int i = best; i + 1 < count_; ++i) kept_[i] = kept_[i + 1];
    --count_;
    return block;
  }
  // The block to give back to the system instead: the oldest kept, `block` itself, or null.
  void* Keep(void* block) {
    const std::size_t capacity = Capacity(block);
    if (capacity < kHeapMapThresholdBytes || capacity > kHeapTrimThresholdBytes / kKept) return block;
    std::lock_guard lock(mutex_);
    void* dropped = nullptr;
    if (count_ == kKept) {
      dropped = kept_[0].block;
      for (int i = 0; i + 1 < count_; ++i) kept_[i] = kept_[i + 1];
      --count_;
    }
    kept_[count_++] = {block, capacity};
    return dropped;
  }

 private:
  static constexpr int kKept = 2;
  struct Entry {
    void* block;
    std::size_t capacity;
  };
  std::mutex mutex_;
  Entry kept_[kKept] = {};
  int count_ = 0;
};

// Never destroyed: blocks are freed by static destructors too.
LargeBlockCache& KeptBlocks() {
  static auto* cache = new LargeBlockCache;
  return *cache;
}

}  // namespace

void* MallocReusing(std::size_t bytes, bool zeroed) {
  if (void* kept = KeptBlocks().Take(bytes)) return zeroed ? std::memset(kept, 0, bytes) : kept;
  return zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
}

void FreeBlock(void* block) {
  if (block) std::free(KeptBlocks().Keep(block));
}

}  // namespace platform
