// Replaces malloc and its kin with forms that record every allocation's size while a
// MallocRecorder is armed, then hand over to the C library's own allocator. The C codecs
// allocate with malloc, so only this sees them; operator new reaches it too. Include this
// header in exactly one source file of a test program of its own. Under AddressSanitizer
// or ThreadSanitizer, which own malloc themselves, nothing is replaced and kMallocRecorded
// is false: tests skip.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMallocRecorded = false;
#else
inline constexpr bool kMallocRecorded = true;
#endif

struct MallocRecord {
  std::atomic<bool> armed{false};
  std::atomic<std::size_t> count{0};
  std::atomic<std::size_t> bytes{0};
  std::atomic<std::size_t> largest{0};
};
inline MallocRecord mallocRecord;

inline void RecordMalloc(std::size_t size) {
  if (!mallocRecord.armed.load(std::memory_order_relaxed)) return;
  mallocRecord.count.fetch_add(1, std::memory_order_relaxed);
  mallocRecord.bytes.fetch_add(size, std::memory_order_relaxed);
  std::size_t seen = mallocRecord.largest.load(std::memory_order_relaxed);
  while (size > seen && !mallocRecord.largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

// Records from construction to destruction (or Stop), starting from zero.
class MallocRecorder {
 public:
  MallocRecorder() {
    mallocRecord.count = 0;
    mallocRecord.bytes = 0;
    mallocRecord.largest = 0;
    mallocRecord.armed = true;
  }
  ~MallocRecorder() { Stop(); }
  MallocRecorder(const MallocRecorder&) = delete;
  MallocRecorder& operator=(const MallocRecorder&) = delete;
  void Stop() { mallocRecord.armed = false; }
  std::size_t Count() const { return mallocRecord.count; }
  std::size_t Bytes() const { return mallocRecord.bytes; }
  std::size_t Largest() const { return mallocRecord.largest; }
};

}  // namespace testsupport

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) noexcept {
  testsupport::RecordMalloc(size);
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  testsupport::RecordMalloc(count * size);
  return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) noexcept {
  testsupport::RecordMalloc(size);
  return __libc_realloc(block, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  testsupport::RecordMalloc(size);
  return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  testsupport::RecordMalloc(size);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  testsupport::RecordMalloc(size);
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}  // extern "C"
#endif
