#include "base/processor.h"

#include <hwy/targets.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vondra {

namespace {
ProcessorCaps g_caps;
}

ProcessorCaps ReadProcessorCaps() {
  ProcessorCaps caps;
#if defined(__x86_64__) || defined(__i386__)
  const unsigned highest = __get_cpuid_max(0, nullptr);
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (highest >= 1 && __get_cpuid_count(1, 0, &a, &b, &c, &d)) {
    caps.ssse3 = (c >> 9) & 1;
    caps.sse41 = (c >> 19) & 1;
  }
  if (highest >= 7 && __get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    // The instruction set alone is not enough: AVX code faults unless the system saves
    // the wide registers, which the compiler's own check includes.
    caps.avx2 = ((b >> 5) & 1) && __builtin_cpu_supports("avx2") ? 1 : 0;
  }
#endif
  return caps;
}

std::int64_t SupportedVectorTargets() { return hwy::SupportedTargets(); }

const char* VectorLevelName(std::int64_t targets) {
  // Highway has no target for plain AVX, SSE4.1 or SSE3; its SSE4 target needs SSE4.2.
  if (targets & (HWY_AVX3 | HWY_AVX3_DL)) return "avx512";
  if (targets & HWY_AVX2) return "avx2";
  if (targets & HWY_SSE4) return "sse4.2";
  if (targets & HWY_SSSE3) return "ssee3";
#if defined(__x86_64__)
  // The portable 128-bit target, built for the x86-64 baseline, runs on SSE2.
  if (targets & (HWY_EMU128 | HWY_SCALAR)) return "sse2";
#endif
  return nullptr;
}

const ProcessorCaps& CpuCaps() { return g_caps; }
void SetCpuCaps(const ProcessorCaps& caps) { g_caps = caps; }

}  // namespace vondra
