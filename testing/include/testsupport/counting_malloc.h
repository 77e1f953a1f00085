// Replaces malloc and its kin with forms that record every allocation's size while a
// MallocRecorder is armed, then hand over to the C library's own allocator. The C codecs
// and OpenCV allocate with malloc, so only this sees them; operator new reaches it too.
// Include this header in exactly one source file of a test program of its own. Under
// AddressSanitizer or ThreadSanitizer, which own malloc themselves, nothing is replaced and
// kMallocRecorded is false: tests skip.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <limits>

#include "testsupport/sanitizer.h"

namespace testsupport {

#ifdef SUITE_TESTS_UNDER_SANITIZER
inline constexpr bool kMallocRecorded = false;
#else
inline constexpr bool kMallocRecorded = true;
#endif

struct MallocRecord {
  std::atomic<bool> armed{false};
  std::atomic<std::size_t> count{0};
  std::atomic<std::size_t> bytes{0};
  std::atomic<std::size_t> largest{0};
  std::atomic<std::size_t> largeFrom{std::numeric_limits<std::size_t>::max()};
  std::atomic<std::size_t> large{0};  // blocks of largeFrom bytes or more
};
inline MallocRecord mallocRecord;

inline void RecordMalloc(std::size_t size) {
  if (!mallocRecord.armed.load(std::memory_order_relaxed)) return;
  mallocRecord.count.fetch_add(1, std::memory_order_relaxed);
  mallocRecord.bytes.fetch_add(size, std::memory_order_relaxed);
  if (size >= mallocRecord.largeFrom.load(std::memory_order_relaxed))
    mallocRecord.large.fetch_add(1, std::memory_order_relaxed);
  std::size_t seen = mallocRecord.largest.load(std::memory_order_relaxed);
  while (size > seen && !mallocRecord.largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

// Records from construction to destruction (or Stop), starting from zero; Large() counts the
// blocks of at least `largeFrom` bytes.
class MallocRecorder {
 public:
  explicit MallocRecorder(std::size_t largeFrom = std::numeric_limits<std::size_t>::max()) {
    mallocRecord.count = 0;
    mallocRecord.bytes = 0;
    mallocRecord.largest = 0;
    mallocRecord.large = 0;
    mallocRecord.largeFrom = largeFrom;
    mallocRecord.armed = true;
  }
  ~MallocRecorder() { Stop(); }
  MallocRecorder(const MallocRecorder&) = delete;
  MallocRecorder& operator=(const MallocRecorder&) = delete;
  void Stop() { mallocRecord.armed = false; }
  std::size_t Count() const { return mallocRecord.count; }
  std::size_t Bytes() const { return mallocRecord.bytes; }
  std::size_t Largest() const { return mallocRecord.largest; }
  std::size_t Large() const { return mallocRecord.large; }
};

}  // namespace testsupport

#ifndef SUITE_TESTS_UNDER_SANITIZER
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
