// Processor capabilities that choose the code paths of the pixel kernels, read once at
// load, and the vector level that the run-time dispatch of the kernels will use.
#pragma once

#include <cstdint>

namespace vondra {

// One byte each, 0 or 1.
struct ProcessorCaps {
  std::uint8_t ssse3 = 0;  // CPUID leaf 1, ECX bit 9
  std::uint8_t sse41 = 0;  // leaf 1, ECX bit 19
  std::uint8_t avx2 = 0;   // leaf 7, EBX bit 5, and the system saves the AVX registers
};

// A leaf beyond the highest one CPUID reports counts as all zero.
ProcessorCaps ReadProcessorCaps();

// Highway targets that this processor runs (a mask of HWY_* target bits).
std::int64_t SupportedVectorTargets();
// The level word of the load line "ipp: %s" for a target mask: "avx512", "avx2",
// "sse4.2", "ssee3", "sse2"; nullptr when the mask holds none of them (no line is written).
const char* VectorLevelName(std::int64_t targets);

// The process's capabilities, set by the library entry.
const ProcessorCaps& CpuCaps();
void SetCpuCaps(const ProcessorCaps& caps);

}  // namespace vondra
