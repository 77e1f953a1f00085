#include "saving/fits_rows.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lumavist::saving {
namespace {

void PlanesToBgrPlain(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                      std::size_t sampleBytes, std::size_t from, std::size_t pixels, std::uint8_t* out) {
  const std::size_t s = sampleBytes;
  for (std::size_t x = from; x < pixels; ++x) {
    std::memcpy(out + 3 * s * x, blue + s * x, s);
    std::memcpy(out + 3 * s * x + s, green + s * x, s);
    std::memcpy(out + 3 * s * x + 2 * s, red + s * x, s);
  }
}

#if defined(__x86_64__)
// Byte j of output vector k comes from plane c's byte mask[k][c][j] (0x80: none): sixteen
// bytes of each plane make 48 bytes of pixels, blue first.
using Masks = std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3>;
constexpr Masks MakeMasks(std::size_t sampleBytes) {
  Masks m{};
  for (std::size_t k = 0; k < 3; ++k) {
    for (std::size_t c = 0; c < 3; ++c) {
      for (std::size_t j = 0; j < 16; ++j) {
        const std::size_t at = 16 * k + j, unit = at / sampleBytes, pixel = unit / 3, channel = unit % 3;
        m[k][c][j] = channel == c ? static_cast<std::uint8_t>(pixel * sampleBytes + at % sampleBytes) : 0x80;
      }
    }
  }
  return m;
}
constexpr Masks kMasks8 = MakeMasks(1), kMasks16 = MakeMasks(2);

__attribute__((target("ssse3"))) void PlanesToBgrSsse3(const std::uint8_t* red, const std::uint8_t* green,
                                                        const std::uint8_t* blue, std::size_t sampleBytes,
                                                        std::size_t pixels, std::uint8_t* out) {
  const Masks& masks = sampleBytes == 1 ? kMasks8 : kMasks16;
  __m128i m[3][3];
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 3; ++c) m[k][c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks[k][c].data()));
  }
  const std::size_t step = 16 / sampleBytes;  // pixels a step
  std::size_t x = 0;
  for (; x + step <= pixels; x += step) {
    const std::size_t at = x * sampleBytes;
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blue + at));
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green + at));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red + at));
    for (int k = 0; k < 3; ++k) {
      const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, m[k][0]), _mm_shuffle_epi8(g, m[k][1])),
                                     _mm_shuffle_epi8(r, m[k][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * at + 16 * k), v);
    }
  }
  PlanesToBgrPlain(red, green, blue, sampleBytes, x, pixels, out);
}
#endif

}  // namespace

void PlanesToBgr(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                 std::size_t sampleBytes, std::size_t pixels, std::uint8_t* out) {
#if defined(__x86_64__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) return PlanesToBgrSsse3(red, green, blue, sampleBytes, pixels, out);
#endif
  PlanesToBgrPlain(red, green, blue, sampleBytes, 0, pixels, out);
}

}  // namespace lumavist::saving
