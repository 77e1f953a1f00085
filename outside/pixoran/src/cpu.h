// What the processor offers the kernels built twice (baseline and AVX2). The choice is made
// when a kernel is picked, not by an ifunc resolver, which runs before a sanitizer's
// runtime is ready.
#pragma once

namespace pixoran {

inline bool HasAvx2() {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

}  // namespace pixoran

// Around a second inclusion of a kernel file: its functions are built for AVX2. clang takes no
// GCC target pragma; its attribute pragma gives each function declared between the two the target.
#if defined(__clang__)
#define PIXORAN_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define PIXORAN_AVX2_END _Pragma("clang attribute pop")
#else
#define PIXORAN_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define PIXORAN_AVX2_END _Pragma("GCC pop_options")
#endif
