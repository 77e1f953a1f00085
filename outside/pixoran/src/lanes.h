// Eight (or four) lanes of any sample type as one GCC vector: the compiler splits it to the
// width of the processor a kernel is built for (two SSE registers, one AVX2 register), so a
// kernel written once gives the same bits in every build. No fused multiply-add: the library is
// built without contraction.
#pragma once

#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pixoran::lanes {

// Always inlined: a vector never passes a call, where its ABI would depend on the build.
#define PIXORAN_LANE inline __attribute__((always_inline))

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

template <int N = kLanes, typename E>
PIXORAN_LANE Vec<E, N> Load(const E* p) {
  Vec<E, N> v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
template <typename E, typename V>
PIXORAN_LANE void Store(E* p, V v) {
  static_assert(std::is_same_v<Element<V>, E>);
  __builtin_memcpy(p, &v, sizeof v);
}
template <typename To, typename V>
PIXORAN_LANE Vec<To, kCount<V>> Convert(V v) {
  return __builtin_convertvector(v, Vec<To, kCount<V>>);
}
// 32-bit lanes to 8- or 16-bit samples (values in range) by a byte shuffle: GCC's
// conversion between vectors of different widths goes element by element. Four lanes (one
// SSE2 register) are packed instead, SSE2 having no byte shuffle.
template <typename E, typename V>
PIXORAN_LANE Vec<E, kCount<V>> Narrow(V v) {
  static_assert(sizeof(E) == 1 || sizeof(E) == 2);
  static_assert(std::is_same_v<Element<V>, std::int32_t>);
  constexpr int n = kCount<V>;
#if defined(__SSE2__)
  if constexpr (n == 4) {
    const __m128i x = reinterpret_cast<__m128i>(v);
    __m128i packed;
    if constexpr (sizeof(E) == 1) {
      packed = _mm_packus_epi16(_mm_packs_epi32(x, x), x);
    } else {
      // The low halves sign-extended, so the signed pack keeps them whole.
      const __m128i low = _mm_srai_epi32(_mm_slli_epi32(x, 16), 16);
      packed = _mm_packs_epi32(low, low);
    }
    Vec<E, n> out;
    __builtin_memcpy(&out, &packed, sizeof out);
    return out;
  }
#endif
  if constexpr (n == 8) {
    if constexpr (sizeof(E) == 1) {
      typedef E Bytes __attribute__((vector_size(n * 4)));
      const Bytes b = reinterpret_cast<Bytes>(v);
      return __builtin_shufflevector(b, b, 0, 4, 8, 12, 16, 20, 24, 28);
    } else {
      typedef E Halves __attribute__((vector_size(n * 4)));
      const Halves h = reinterpret_cast<Halves>(v);
      return __builtin_shufflevector(h, h, 0, 2, 4, 6, 8, 10, 12, 14);
    }
  } else {
    return __builtin_convertvector(v, Vec<E, n>);
  }
}

template <int N = kLanes, typename E>
PIXORAN_LANE Vec<E, N> Splat(E e) {
  return Vec<E, N>{} + e;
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
template <typename V>
PIXORAN_LANE V RoundEven(V v) {
  const V magic = Splat<kCount<V>>(8388608.0f);
  return (v + magic) - magic;
}

#undef PIXORAN_LANE

}  // namespace pixoran::lanes
