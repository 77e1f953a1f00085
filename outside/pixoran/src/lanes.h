// Eight (or four) lanes of any sample type as one GCC vector: the compiler splits it to the
// width of the processor a kernel is built for (two SSE registers, one AVX2 register), so a
// kernel written once gives the same bits in every build. No fused multiply-add: the library is
// built without contraction.
#pragma once

#include <cstdint>
#include <type_traits>

#include "cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pixoran::lanes {

// The most lanes a kernel works in; rows and scratch are padded by it. A baseline kernel may
// use four: one SSE register per vector of 32-bit lanes, where GCC keeps selects,
// conversions and sums in registers instead of splitting them lane by lane.
inline constexpr int kLanes = 8;

template <typename E, int N>
struct Of {
  typedef E type __attribute__((vector_size(N * sizeof(E))));
};
template <typename E, int N = kLanes>
using Vec = typename Of<E, N>::type;

// The lanes of a vector type and their element.
template <typename V>
inline constexpr int kCount = static_cast<int>(sizeof(V) / sizeof(V{}[0]));
template <typename V>
using Element = std::remove_cvref_t<decltype(V{}[0])>;

#include "lanes_ops.inc"

}  // namespace pixoran::lanes

// The same operations built for AVX2, for the kernels built for it (`namespace lanes =
// pixoran::lanes::avx2` where they are included): clang gives a function the target of the
// region it is declared in, and an AVX2 kernel calling a helper declared outside would pass
// its vectors with another ABI, an error although the helper is inlined.
#if defined(__x86_64__)
PIXORAN_AVX2_BEGIN
namespace pixoran::lanes::avx2 {
using lanes::Element;
using lanes::kCount;
using lanes::kLanes;
using lanes::Of;
using lanes::Vec;
#include "lanes_ops.inc"
}  // namespace pixoran::lanes::avx2
PIXORAN_AVX2_END
#endif
