#include "platform/heap_tuning.h"

#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ on glibc
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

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
  // Whether a block of `bytes` is of the sizes kept.
  static bool KeepsSize(std::size_t bytes) {
    return bytes >= kPictureBlockBytes && bytes <= kHeapTrimThresholdBytes / kKept;
  }
  bool Holds(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    return Best(bytes) >= 0;
  }
  void* Take(std::size_t bytes) {
    if (bytes < kPictureBlockBytes) return nullptr;
    std::lock_guard lock(mutex_);
    const int best = Best(bytes);
    if (best < 0) return nullptr;
    void* block = kept_[best].block;
    for (int i = best; i + 1 < count_; ++i) kept_[i] = kept_[i + 1];
    --count_;
    return block;
  }
  // The block to give back to the system instead: the oldest kept, `block` itself, or null.
  void* Keep(void* block) {
    const std::size_t capacity = Capacity(block);
    if (!KeepsSize(capacity)) return block;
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
  // The smallest kept block that serves `bytes` with at most a quarter to spare, or -1.
  int Best(std::size_t bytes) const {
    int best = -1;
    for (int i = 0; i < count_; ++i) {
      const std::size_t c = kept_[i].capacity;
      if (c >= bytes && c - bytes <= c / 4 && (best < 0 || c < kept_[best].capacity)) best = i;
    }
    return best;
  }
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

// A fresh block that starts on a huge page and spans whole ones, advised before anything
// touches it. The library maps it with a huge page more than asked; only the pages touched
// are resident, at most the last huge page's rest beyond `bytes`.
void* MallocOnHugePages(std::size_t bytes) {
  const std::size_t whole = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* block = nullptr;
  if (whole < bytes || posix_memalign(&block, kHugePageBytes, whole) != 0) return nullptr;
  AdviseHugePages(block, whole);
  return block;
}

// A fresh picture-sized block, its whole huge pages advised before anything touches them. One
// the heap carves from itself is taken as asked: asked a huge page larger, for its start, it
// would no longer fit in the room a freed picture of its size left, and each would grow the
// heap while the freed memory lay idle.
void* MallocForPicture(std::size_t bytes) {
  if (bytes >= kHeapMapThresholdBytes) {
    if (void* block = MallocOnHugePages(bytes)) return block;
  }
  void* block = std::malloc(bytes);
  AdviseHugePages(block, bytes);
  return block;
}

// One spare block made at a time: taken on the caller's thread, its pages touched on a thread
// of its own. Taken there, a block below the map threshold would come from that thread's own
// heap, where the picture memory the caller frees never serves it: each spare would be fresh
// memory beside freed memory idle in the caller's heap. An ordinary priority: at the lowest,
// on a busy machine the spare would not be ready when the user's next step comes.
class SpareBlockMaker {
 public:
  void Start(std::size_t bytes) {
    if (!LargeBlockCache::KeepsSize(bytes)) return;
    std::lock_guard lock(mutex_);
    if (busy_ || KeptBlocks().Holds(bytes)) return;
    auto* block = static_cast<unsigned char*>(MallocForPicture(bytes));
    if (!block) return;
    busy_ = true;
    try {
      std::thread([this, block, bytes] { Make(block, bytes); }).detach();
    } catch (const std::system_error&) {
      std::free(block);
      busy_ = false;  // no thread to spare: the next picture comes fresh, as without a spare
    }
  }
  bool Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, timeout, [this] { return !busy_; });
  }

 private:
  void Make(unsigned char* block, std::size_t bytes) {
    // One write a page is what faults it in; the contents are the taker's to write.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (std::size_t at = 0; at < bytes; at += page) block[at] = 0;
    block[bytes - 1] = 0;
    std::free(KeptBlocks().Keep(block));
    std::lock_guard lock(mutex_);
    busy_ = false;
    done_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable done_;
  bool busy_ = false;
};

// Never destroyed: a spare may still be under way when the process ends.
SpareBlockMaker& SpareBlocks() {
  static auto* maker = new SpareBlockMaker;
  return *maker;
}

}  // namespace

void* MallocReusing(std::size_t bytes, bool zeroed) {
  if (void* kept = KeptBlocks().Take(bytes)) return zeroed ? std::memset(kept, 0, bytes) : kept;
  // calloc knows a fresh mapping is zero already and leaves its pages untouched.
  if (zeroed) return std::calloc(1, bytes);
  return bytes >= kPictureBlockBytes ? MallocForPicture(bytes) : std::malloc(bytes);
}

void PrepareSpareBlock(std::size_t bytes) { SpareBlocks().Start(bytes); }

bool WaitForSpareBlock(std::chrono::milliseconds timeout) { return SpareBlocks().Wait(timeout); }

void FreeBlock(void* block) {
  if (block) std::free(KeptBlocks().Keep(block));
}

}  // namespace platform
