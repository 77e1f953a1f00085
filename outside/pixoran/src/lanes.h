// Eight lanes of any sample type as one GCC vector: the compiler splits it to the width of
// the processor a kernel is built for (two SSE registers, one AVX2 register), so a kernel
// written once gives the same bits in every build. No fused multiply-add: the library is
// built without contraction.
#pragma once

#include <cstdint>

namespace pixoran::lanes {

// Always inlined: a vector never passes a call, where its ABI would depend on the build.
#define PIXORAN_LANE inline __attribute__((always_inline))

inline constexpr int kLanes = 8;

template <typename E>
struct Of {
  typedef E type __attribute__((vector_size(kLanes * sizeof(E))));
};
template <typename E>
using Vec = typename Of<E>::type;

template <typename E>
PIXORAN_LANE Vec<E> Load(const E* p) {
  Vec<E> v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
template <typename E>
PIXORAN_LANE void Store(E* p, Vec<E> v) {
  __builtin_memcpy(p, &v, sizeof v);
}
template <typename To, typename V>
PIXORAN_LANE Vec<To> Convert(V v) {
  return __builtin_convertvector(v, Vec<To>);
}
// 32-bit lanes to 8- or 16-bit samples (values in range) by a byte shuffle: GCC's
// conversion between vectors of different widths goes element by element.
template <typename E>
PIXORAN_LANE Vec<E> Narrow(Vec<std::int32_t> v) {
  static_assert(sizeof(E) == 1 || sizeof(E) == 2);
  if constexpr (sizeof(E) == 1) {
    typedef E Bytes __attribute__((vector_size(kLanes * 4)));
    const Bytes b = reinterpret_cast<Bytes>(v);
    return __builtin_shufflevector(b, b, 0, 4, 8, 12, 16, 20, 24, 28);
  } else {
    typedef E Halves __attribute__((vector_size(kLanes * 4)));
    const Halves h = reinterpret_cast<Halves>(v);
    return __builtin_shufflevector(h, h, 0, 2, 4, 6, 8, 10, 12, 14);
  }
}

template <typename E>
PIXORAN_LANE Vec<E> Splat(E e) {
  return Vec<E>{} + e;
}
// As std::max and std::min: the first argument when the two compare equal.
template <typename V>
PIXORAN_LANE V Max(V a, V b) {
  return a < b ? b : a;
}
template <typename V>
PIXORAN_LANE V Min(V a, V b) {
  return b < a ? b : a;
}

// Rounded to the nearest integer, halves to even, for 0 <= v < 2^23: the sum's low bits
// fall off in the current (nearest) rounding mode.
PIXORAN_LANE Vec<float> RoundEven(Vec<float> v) {
  const Vec<float> magic = Splat(8388608.0f);
  return (v + magic) - magic;
}

#undef PIXORAN_LANE

}  // namespace pixoran::lanes
