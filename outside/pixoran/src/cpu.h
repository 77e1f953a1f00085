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
