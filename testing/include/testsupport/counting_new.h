// Replaces the global operator new and delete with counting forms, for tests that show a
// path allocates nothing. The replacements are defined here: include this header in exactly
// one source file of a test program.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace testsupport {

inline std::atomic<long> allocationCount{0};
// When set, only allocations it accepts are counted (it runs on the allocating thread).
inline std::atomic<bool (*)()> allocationFilter{nullptr};

// A debugger's breakpoint here shows where a counted allocation came from.
[[gnu::noinline]] inline void CountAllocation() {
  const auto filter = allocationFilter.load(std::memory_order_relaxed);
  if (filter == nullptr || filter()) allocationCount.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace testsupport

// Out of line, every one: a replacement inlined into its caller shows GCC a malloc freed by
// operator delete (or the reverse) and it warns of a mismatch that is not there.
[[gnu::noinline]] void* operator new(std::size_t size) {
  testsupport::CountAllocation();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return ::operator new(size); }
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t align) {
  testsupport::CountAllocation();
  const std::size_t a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
