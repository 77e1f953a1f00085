#include "processing/image_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <opencv2/core.hpp>

#include "processing/depth_classes.h"
#include "processing/dib_rows.h"
#include "processing/pool_loop.h"
#include "pipeline/rotate_mirror.h"

namespace lumavist::processing {
namespace {

using image::BitmapInfoHeader;
using image::PackedDib;

using rows::Geometry;
using rows::GeometryOf;
using rows::GetIndex;
using rows::Row;
using rows::SetIndex;

void CopyPixel(const std::uint8_t* src, std::int32_t sx, std::uint8_t* dst, std::int32_t dx, std::uint32_t storage) {
  if (storage < 8) {
    SetIndex(dst, storage, dx, GetIndex(src, storage, sx));
  } else {
    const std::size_t n = storage / 8;
    std::memcpy(dst + static_cast<std::size_t>(dx) * n, src + static_cast<std::size_t>(sx) * n, n);
  }
}

// A block of another size with the source's bit count, palette, row order and resolutions.
PackedDib SameKind(const PackedDib& source, std::int32_t width, std::int32_t height, bool swapResolution) {
  BitmapInfoHeader h = source.Header();
  h.biWidth = width;
  h.biHeight = h.biHeight > 0 ? height : -height;
  if (swapResolution) std::swap(h.biXPelsPerMeter, h.biYPelsPerMeter);
  PackedDib made = image::NewPackedDib(h);
  if (made) std::memcpy(made.Palette(), source.Palette(), image::PaletteBytes(h.biBitCount));
  return made;
}

std::uint32_t Luma(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (30 * r + 59 * g + 11 * b) / 100; }

// Byte (or 16-bit sample) offset of a channel in blue, green, red order.
std::size_t ChannelOffset(Channel c) { return c == Channel::Red ? 2 : c == Channel::Green ? 1 : 0; }
bool ValidChannel(Channel c) { return c == Channel::Red || c == Channel::Green || c == Channel::Blue; }

std::uint16_t Sample16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void PutSample16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// An 8-bit image with the grey palette of the source's size (palette, 24- and 32-bit
// sources) from a per-pixel function of the source's blue, green and red values.
template <typename Fn>
bool ToGrey(PackedDib& image, Fn value) {
  const Geometry g = GeometryOf(image);
  BitmapInfoHeader h = image.Header();
  h.biBitCount = 8;
  h.biClrUsed = 0;
  h.biClrImportant = 0;
  h.biCompression = image::kBiRgb;
  PackedDib out = image::NewPackedDib(h);
  if (!out) return false;
  const Geometry o = GeometryOf(out);
  const std::uint8_t* pal = image.Palette();
  for (std::int32_t y = 0; y < g.height; ++y) {
    const std::uint8_t* s = Row(image, g, y);
    std::uint8_t* d = Row(out, o, y);
    for (std::int32_t x = 0; x < g.width; ++x) {
      const std::uint8_t* p = IsPaletteBits(g.bits) ? pal + 4 * GetIndex(s, g.bits, x)
                                                    : s + g.storage / 8 * static_cast<std::size_t>(x);
      d[x] = static_cast<std::uint8_t>(value(p[0], p[1], p[2]));
    }
  }
  image = std::move(out);
  return true;
}

// Value stretch of Auto Level and Auto Contrast.
struct Stretch {
  std::uint32_t low = 0, high = 0;
  bool Flat() const { return high <= low; }
};

Stretch FindStretch(const std::vector<std::uint64_t>& histogram, double lowFraction, double highFraction) {
  std::uint64_t total = 0;
  for (std::uint64_t n : histogram) total += n;
  Stretch s;
  if (total == 0) return s;
  const double lowCount = lowFraction * static_cast<double>(total);
  const double highCount = highFraction * static_cast<double>(total);
  std::uint64_t cum = 0;
  bool lowFound = false;
  for (std::uint32_t v = 0; v < histogram.size(); ++v) {
    cum += histogram[v];
    if (!lowFound && static_cast<double>(cum) > lowCount) {
      s.low = v;
      lowFound = true;
    }
    if (static_cast<double>(cum) >= highCount) {
      s.high = v;
      break;
    }
  }
  return s;
}

// The mapped value of v; a flat stretch leaves it.
std::uint32_t Apply(const Stretch& s, std::uint32_t v, std::uint32_t max) {
  if (s.Flat()) return v;
  if (v <= s.low) return 0;
  if (v >= s.high) return max;
  return static_cast<std::uint32_t>(std::lround(static_cast<double>(v - s.low) * max / (s.high - s.low)));
}

// Auto Level (one stretch per channel) and Auto Contrast (one for all) in one pass pair.
bool AutoStretch(PackedDib& image, double low, double high, bool perChannel) {
  if (!image::IsValidPackedDib(image) || !(low >= 0 && low < high && high <= 1)) return false;
  const Geometry g = GeometryOf(image);
  const bool greyIndexed = IsGreyPalette(image);
  const bool palette = IsPaletteBits(g.bits) && !greyIndexed;
  const bool deepGrey = IsDeepGreyBits(g.bits);
  if (!greyIndexed && !palette && !deepGrey && g.bits != 24 && g.bits != 32) return false;
  const std::uint32_t max = deepGrey ? (1u << g.bits) - 1 : 255;
  const int channels = greyIndexed || deepGrey ? 1 : 3;

  std::array<std::vector<std::uint64_t>, 3> hist;
  for (int c = 0; c < channels; ++c) hist[c].assign(max + 1, 0);
  std::array<std::uint64_t, 256> indexCount{};
  for (std::int32_t y = 0; y < g.height; ++y) {
    const std::uint8_t* s = Row(image, g, y);
    for (std::int32_t x = 0; x < g.width; ++x) {
      if (palette) {
        ++indexCount[GetIndex(s, g.bits, x)];
      } else if (greyIndexed) {
        ++hist[0][s[x]];
      } else if (deepGrey) {
        ++hist[0][std::min<std::uint32_t>(Sample16(s + 2 * static_cast<std::size_t>(x)), max)];
      } else {
        const std::uint8_t* p = s + g.storage / 8 * static_cast<std::size_t>(x);
        for (int c = 0; c < 3; ++c) ++hist[c][p[c]];
      }
    }
  }
  if (palette) {
    const std::uint8_t* pal = image.Palette();
    for (std::uint32_t i = 0; i < image::PaletteBytes(g.bits) / 4; ++i)
      for (int c = 0; c < 3; ++c) hist[c][pal[4 * i + c]] += indexCount[i];
  }

  std::array<Stretch, 3> stretch;
  if (perChannel) {
    for (int c = 0; c < channels; ++c) stretch[c] = FindStretch(hist[c], low, high);
  } else {
    std::vector<std::uint64_t> pooled(max + 1, 0);
    for (int c = 0; c < channels; ++c)
      for (std::uint32_t v = 0; v <= max; ++v) pooled[v] += hist[c][v];
    stretch.fill(FindStretch(pooled, low, high));
  }
  // Nothing to do when every stretch is flat or already spans the whole range.
  if (std::none_of(stretch.begin(), stretch.begin() + channels,
                   [max](const Stretch& s) { return !s.Flat() && (s.low != 0 || s.high != max); }))
    return false;

  if (palette) {
    std::uint8_t* pal = image.Palette();
    for (std::uint32_t i = 0; i < image::PaletteBytes(g.bits) / 4; ++i)
      for (int c = 0; c < 3; ++c) pal[4 * i + c] = static_cast<std::uint8_t>(Apply(stretch[c], pal[4 * i + c], max));
    return true;
  }
  // A table per channel keeps the pass over the pixels to look-ups.
  std::array<std::vector<std::uint32_t>, 3> table;
  for (int c = 0; c < channels; ++c) {
    table[c].resize(max + 1);
    for (std::uint32_t v = 0; v <= max; ++v) table[c][v] = Apply(stretch[c], v, max);
  }
  for (std::int32_t y = 0; y < g.height; ++y) {
    std::uint8_t* s = Row(image, g, y);
    for (std::int32_t x = 0; x < g.width; ++x) {
      if (greyIndexed) {
        s[x] = static_cast<std::uint8_t>(table[0][s[x]]);
      } else if (deepGrey) {
        std::uint8_t* p = s + 2 * static_cast<std::size_t>(x);
        PutSample16(p, table[0][std::min<std::uint32_t>(Sample16(p), max)]);
      } else {
        std::uint8_t* p = s + g.storage / 8 * static_cast<std::size_t>(x);
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(table[c][p[c]]);
      }
    }
  }
  return true;
}

// `rows` runs of `n` bytes `stride` apart, complemented. The AVX2 copy is taken where the
// processor has it: four times the bytes of the baseline loop per step on cached data. The
// choice is made at the call, not by an ifunc resolver: a resolver runs while the program is
// being relocated, before a sanitizer's runtime is ready, and crashed the TSan build.
inline void InvertRunsPlain(std::uint8_t* p, std::size_t n, std::int32_t rows, std::size_t stride) {
  for (std::int32_t y = 0; y < rows; ++y, p += stride)
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(~p[i]);
}
#if defined(__x86_64__)
__attribute__((target("avx2"))) void InvertBytesAvx2(std::uint8_t* p, std::size_t n, std::int32_t rows,
                                                     std::size_t stride) {
  for (std::int32_t y = 0; y < rows; ++y, p += stride)
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(~p[i]);
}
#endif
void InvertBytes(std::uint8_t* p, std::size_t n, std::int32_t rows, std::size_t stride) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    InvertBytesAvx2(p, n, rows, stride);
    return;
  }
#endif
  InvertRunsPlain(p, n, rows, stride);
}

}  // namespace

bool DibInvert(PackedDib& image) {
  if (!image::IsValidPackedDib(image)) return false;
  const Geometry g = GeometryOf(image);
  if (IsPaletteBits(g.bits)) {
    std::uint8_t* p = image.Palette();
    for (std::uint32_t i = 0; i < image::PaletteBytes(g.bits) / 4; ++i, p += 4)
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(255 - p[c]);
    return true;
  }
  // Every pixel on its own, so rows go in memory order (forwards, as the prefetcher likes)
  // and tight rows as one run; the padding of padded rows is left as it is.
  if (g.bits == 24) {
    const std::size_t n = static_cast<std::size_t>(g.width) * 3;
    const bool tight = n == g.stride;
    InvertBytes(image.Pixels(), tight ? n * static_cast<std::size_t>(g.height) : n, tight ? 1 : g.height, g.stride);
    return true;
  }
  if (g.bits == 32) {
    // Blue, green and red complemented; the fourth byte stays.
    const std::size_t n = static_cast<std::size_t>(g.width);
    for (std::int32_t y = 0; y < g.height; ++y) {
      std::uint8_t* s = image.Pixels() + g.stride * static_cast<std::size_t>(y);
      for (std::size_t x = 0; x < n; ++x) {
        std::uint32_t v;
        std::memcpy(&v, s + 4 * x, 4);
        v ^= 0x00FFFFFFu;
        std::memcpy(s + 4 * x, &v, 4);
      }
    }
    return true;
  }
  // Deep grey and deep colour: every 16-bit sample (a value above the top counts as the top).
  const auto max = static_cast<std::uint16_t>((1u << SampleBits(g.bits)) - 1);
  const std::size_t samples = static_cast<std::size_t>(g.width) * (g.storage / 16);
  for (std::int32_t y = 0; y < g.height; ++y) {
    std::uint8_t* s = image.Pixels() + g.stride * static_cast<std::size_t>(y);
    for (std::size_t i = 0; i < samples; ++i) {
      std::uint16_t v;
      std::memcpy(&v, s + 2 * i, 2);
      v = static_cast<std::uint16_t>(max - std::min(v, max));
      std::memcpy(s + 2 * i, &v, 2);
    }
  }
  return true;
}

namespace {

// (30 r + 59 g + 11 b) / 100 without a division: the sum is at most 25500 (65535 x 100 for
// deep samples is handled by the caller), and x * 41944 >> 22 equals x / 100 for every x
// up to 25500 (the error stays below 0.006). 32-bit multiplies keep the loop vectorisable.
inline std::uint32_t Luma8(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return ((30 * r + 59 * g + 11 * b) * 41944u) >> 22;
}

// One row of `n` pixels `Step` bytes apart into grey bytes.
template <std::size_t Step>
void GreyRow(const std::uint8_t* __restrict s, std::uint8_t* __restrict d, std::size_t n) {
  for (std::size_t x = 0; x < n; ++x)
    d[x] = static_cast<std::uint8_t>(Luma8(s[Step * x + 2], s[Step * x + 1], s[Step * x]));
}

#if defined(__x86_64__)
// pshufb masks that gather blue (0), green (1) or red (2) of 16 packed 24-bit pixels from
// the `part`-th of their three 16-byte loads; 0x80 zeroes the lanes of other loads.
constexpr std::array<std::uint8_t, 16> GatherMask(int channel, int part) {
  std::array<std::uint8_t, 16> m{};
  for (int p = 0; p < 16; ++p) {
    const int at = 3 * p + channel;
    m[static_cast<std::size_t>(p)] = at / 16 == part ? static_cast<std::uint8_t>(at % 16) : 0x80;
  }
  return m;
}
constexpr std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3> kGather{{
    {GatherMask(0, 0), GatherMask(0, 1), GatherMask(0, 2)},
    {GatherMask(1, 0), GatherMask(1, 1), GatherMask(1, 2)},
    {GatherMask(2, 0), GatherMask(2, 1), GatherMask(2, 2)},
}};

// 24-bit rows 16 pixels a step with SSSE3: the channels are gathered into bytes, widened
// to 16 bits, weighted (30 R + 59 G + 11 B stays below 2^16) and divided by 100 as
// (sum * 41944) >> 22, split into a high-half multiply and a shift of 6: the same bytes
// as Luma8. The pixels past the last whole step go through the plain loop.
__attribute__((target("ssse3"))) void GreyRow24Ssse3(const std::uint8_t* s, std::uint8_t* d, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wr = _mm_set1_epi16(30), wg = _mm_set1_epi16(59), wb = _mm_set1_epi16(11);
  const __m128i div = _mm_set1_epi16(static_cast<short>(41944));
  const auto mask = [](int c, int part) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kGather[static_cast<std::size_t>(c)][static_cast<std::size_t>(part)].data()));
  };
  const __m128i m[3][3] = {{mask(0, 0), mask(0, 1), mask(0, 2)},
                           {mask(1, 0), mask(1, 1), mask(1, 2)},
                           {mask(2, 0), mask(2, 1), mask(2, 2)}};
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16, s += 48, d += 16) {
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    __m128i ch[3];
    for (int c = 0; c < 3; ++c)
      ch[c] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a0, m[c][0]), _mm_shuffle_epi8(a1, m[c][1])),
                           _mm_shuffle_epi8(a2, m[c][2]));
    const auto grey = [&](auto widen) {
      const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(widen(ch[2]), wr), _mm_mullo_epi16(widen(ch[1]), wg)),
                                        _mm_mullo_epi16(widen(ch[0]), wb));
      return _mm_srli_epi16(_mm_mulhi_epu16(sum, div), 6);
    };
    const __m128i lo = grey([&](__m128i v) { return _mm_unpacklo_epi8(v, zero); });
    const __m128i hi = grey([&](__m128i v) { return _mm_unpackhi_epi8(v, zero); });
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
  }
  GreyRow<3>(s, d, n - x);
}

// Masks of the AVX2 rows: for 8 pixels from `firstPixel`, the bytes of channels c0 and c1
// (c1 < 0: a zero byte) side by side, taken from the `part`-th of three 16-byte loads.
constexpr std::array<std::uint8_t, 16> PairMask(int firstPixel, int c0, int c1, int part) {
  std::array<std::uint8_t, 16> m{};
  for (int p = 0; p < 8; ++p) {
    const int px = firstPixel + p;
    const int b0 = 3 * px + c0, b1 = 3 * px + c1;
    m[static_cast<std::size_t>(2 * p)] = b0 / 16 == part ? static_cast<std::uint8_t>(b0 % 16) : 0x80;
    m[static_cast<std::size_t>(2 * p + 1)] = c1 >= 0 && b1 / 16 == part ? static_cast<std::uint8_t>(b1 % 16) : 0x80;
  }
  return m;
}

constexpr std::array<std::array<std::uint8_t, 16>, 8> kPairMasks{{
    PairMask(0, 0, 1, 0), PairMask(0, 0, 1, 1),    // blue-green of pixels 0-7 of a lane
    PairMask(0, 2, -1, 0), PairMask(0, 2, -1, 1),  // red of pixels 0-7
    PairMask(8, 0, 1, 1), PairMask(8, 0, 1, 2),    // blue-green of pixels 8-15
    PairMask(8, 2, -1, 1), PairMask(8, 2, -1, 2),  // red of pixels 8-15
}};

__attribute__((target("avx2"))) inline __m256i PairMask256(std::size_t i) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairMasks[i].data())));
}
__attribute__((target("avx2"))) inline __m256i LoadLanes(const std::uint8_t* lo, const std::uint8_t* hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}
// 8 grey values per lane (in 16-bit lanes) from the two loads that hold their pixels.
__attribute__((target("avx2"))) inline __m256i GreyOf8(__m256i first, __m256i second, __m256i bg0, __m256i bg1,
                                                       __m256i r0, __m256i r1, __m256i wBG, __m256i wR, __m256i div) {
  const __m256i pairs = _mm256_or_si256(_mm256_shuffle_epi8(first, bg0), _mm256_shuffle_epi8(second, bg1));
  const __m256i reds = _mm256_or_si256(_mm256_shuffle_epi8(first, r0), _mm256_shuffle_epi8(second, r1));
  const __m256i total = _mm256_add_epi16(_mm256_maddubs_epi16(pairs, wBG), _mm256_maddubs_epi16(reds, wR));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(total, div), 6);
}

// 24-bit rows 32 pixels a step with AVX2. Each 128-bit lane holds 16 pixels (the low lane
// pixels 0-15, the high lane 16-31), so the in-lane byte shuffles serve both halves. Blue
// and green go in byte pairs through one multiply-add with (11, 59), red with (30, 0): the
// sum 11 B + 59 G + 30 R is exact in 16 bits and is divided by 100 as in Luma8, so the bytes
// are those of the plain loop.
__attribute__((target("avx2"))) void GreyRow24Avx2(const std::uint8_t* s, std::uint8_t* d, std::size_t n) {
  const __m256i bgLo0 = PairMask256(0), bgLo1 = PairMask256(1), rLo0 = PairMask256(2), rLo1 = PairMask256(3);
  const __m256i bgHi1 = PairMask256(4), bgHi2 = PairMask256(5), rHi1 = PairMask256(6), rHi2 = PairMask256(7);
  const __m256i wBG = _mm256_set1_epi16(static_cast<short>(11 | 59 << 8));
  const __m256i wR = _mm256_set1_epi16(30);
  const __m256i div = _mm256_set1_epi16(static_cast<short>(41944));
  std::size_t x = 0;
  for (; x + 32 <= n; x += 32, s += 96, d += 32) {
    const __m256i a0 = LoadLanes(s, s + 48), a1 = LoadLanes(s + 16, s + 64), a2 = LoadLanes(s + 32, s + 80);
    const __m256i lo = GreyOf8(a0, a1, bgLo0, bgLo1, rLo0, rLo1, wBG, wR, div);  // bytes 0-23 of each lane's pixels
    const __m256i hi = GreyOf8(a1, a2, bgHi1, bgHi2, rHi1, rHi2, wBG, wR, div);  // bytes 24-47
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_packus_epi16(lo, hi));
  }
  GreyRow24Ssse3(s, d, n - x);
}
#endif

// 24- or 32-bit rows into 8-bit grey rows, in memory order (both blocks keep one row order).
template <std::size_t Step>
void GreyRows(const PackedDib& image, const Geometry& g, PackedDib& out, const Geometry& o) {
  const auto n = static_cast<std::size_t>(g.width);
#if defined(__x86_64__)
  const bool ssse3 = Step == 3 && __builtin_cpu_supports("ssse3");
  const bool avx2 = Step == 3 && __builtin_cpu_supports("avx2");
#endif
  for (std::int32_t y = 0; y < g.height; ++y) {
    const std::uint8_t* s = image.Pixels() + g.stride * static_cast<std::size_t>(y);
    std::uint8_t* d = out.Pixels() + o.stride * static_cast<std::size_t>(y);
    // The new block is not cleared beforehand: the row's padding is written here.
    std::memset(d + n, 0, o.stride - n);
#if defined(__x86_64__)
    if (avx2) {
      GreyRow24Avx2(s, d, n);
      continue;
    }
    if (ssse3) {
      GreyRow24Ssse3(s, d, n);
      continue;
    }
#endif
    GreyRow<Step>(s, d, n);
  }
}

// A new 8-bit block with the grey palette whose rows the caller writes, padding included.
// malloc, not calloc: once the allocator serves blocks of this size from its heap (it raises
// its mmap threshold after a large block is freed), calloc clears every byte first.
PackedDib NewGreyBlockForOverwrite(BitmapInfoHeader h) {
  h.biSize = image::kInfoHeaderSize;
  h.biBitCount = 8;
  const std::uint64_t area = image::RowBytes(8, static_cast<std::uint64_t>(h.biWidth)) *
                             static_cast<std::uint64_t>(std::abs(h.biHeight));
  if (area > image::kMaxPixelBytes) return {};
  h.biSizeImage = static_cast<std::uint32_t>(area);
  const std::size_t head = image::kInfoHeaderSize + image::PaletteBytes(8);
  const std::size_t total = head + static_cast<std::size_t>(area);
  void* block = std::malloc(total);
  if (!block) return {};
  std::memset(block, 0, head);
  PackedDib out = PackedDib::Adopt(block, total);
  out.SetHeader(h);
  std::uint8_t* pal = out.Palette();
  for (int i = 0; i < 256; ++i) pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = static_cast<std::uint8_t>(i);
  return out;
}

}  // namespace

bool DibGrayScale(PackedDib& image) {
  if (!DibIsColor(image)) return false;
  const Geometry g = GeometryOf(image);
  if (IsPaletteBits(g.bits)) {
    // The palette turns grey; the indices stay.
    std::uint8_t* p = image.Palette();
    for (std::uint32_t i = 0; i < image::PaletteBytes(g.bits) / 4; ++i, p += 4)
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(Luma(p[2], p[1], p[0]));
    return true;
  }
  if (IsDeepColourBits(g.bits)) {
    // Greyed in place: the three samples take the same value.
    for (std::int32_t y = 0; y < g.height; ++y) {
      std::uint8_t* s = Row(image, g, y);
      for (std::int32_t x = 0; x < g.width; ++x) {
        std::uint8_t* p = s + 6 * static_cast<std::size_t>(x);
        const std::uint32_t v = Luma(Sample16(p + 4), Sample16(p + 2), Sample16(p));
        for (int c = 0; c < 3; ++c) PutSample16(p + 2 * c, v);
      }
    }
    return true;
  }
  // 24 and 32 bits: a new 8-bit block with the grey palette, every row written once.
  BitmapInfoHeader h = image.Header();
  h.biBitCount = 8;
  h.biClrUsed = 0;
  h.biClrImportant = 0;
  h.biCompression = image::kBiRgb;
  PackedDib out = NewGreyBlockForOverwrite(h);
  if (!out) return false;
  if (g.bits == 24) GreyRows<3>(image, g, out, GeometryOf(out));
  else GreyRows<4>(image, g, out, GeometryOf(out));
  image = std::move(out);
  return true;
}

bool DibExtractColor(PackedDib& image, Channel channel) {
  if (!image::IsValidPackedDib(image) || !ValidChannel(channel)) return false;
  const std::uint32_t bits = image.Header().biBitCount;
  if (!IsPaletteBits(bits) && bits != 24 && bits != 32) return false;
  const std::size_t c = ChannelOffset(channel);
  if (!ToGrey(image, [c](std::uint32_t b, std::uint32_t g, std::uint32_t r) { return c == 0 ? b : c == 1 ? g : r; }))
    return false;
  // A palette from black to the channel's colour.
  std::uint8_t* p = image.Palette();
  for (std::uint32_t i = 0; i < 256; ++i, p += 4) {
    p[0] = p[1] = p[2] = 0;
    p[c] = static_cast<std::uint8_t>(i);
  }
  return true;
}

bool DibFilterColor(PackedDib& image, Channel channel) {
  if (!image::IsValidPackedDib(image) || !ValidChannel(channel)) return false;
  const Geometry g = GeometryOf(image);
  if (IsDeepGreyBits(g.bits)) return false;
  const std::size_t gone = ChannelOffset(channel);
  if (IsPaletteBits(g.bits)) {
    std::uint8_t* p = image.Palette();
    for (std::uint32_t i = 0; i < image::PaletteBytes(g.bits) / 4; ++i, p += 4) p[gone] = 0;
    return true;
  }
  const bool deep = IsDeepColourBits(g.bits);
  const std::size_t pixelBytes = g.storage / 8, sampleBytes = deep ? 2 : 1;
  for (std::int32_t y = 0; y < g.height; ++y) {
    std::uint8_t* s = Row(image, g, y);
    for (std::int32_t x = 0; x < g.width; ++x) std::memset(s + pixelBytes * x + sampleBytes * gone, 0, sampleBytes);
  }
  return true;
}

namespace {

// Pixels of whole bytes go through the camera library's mirror and turns, whose rows are
// padded to four bytes as a packed image's are: `fn` gets the sample type and the samples
// of a pixel. False for palette rows of 1 and 4 bits.
template <typename Fn>
bool WithWholeBytePixels(std::uint32_t storage, Fn fn) {
  switch (storage) {
    case 8: fn(std::uint8_t{}, 1u); return true;
    case 24: fn(std::uint8_t{}, 3u); return true;
    case 32: fn(std::uint8_t{}, 4u); return true;
    case 16: fn(std::uint16_t{}, 1u); return true;
    case 48: fn(std::uint16_t{}, 3u); return true;
    default: return false;
  }
}

// Direction 1 mirrors each row, 2 swaps the rows, 3 both (a half turn).
bool MirrorDib(PackedDib& image, std::uint8_t direction) {
  if (!image::IsValidPackedDib(image)) return false;
  const Geometry g = GeometryOf(image);
  const auto width = static_cast<std::uint32_t>(g.width), height = static_cast<std::uint32_t>(g.height);
  if (WithWholeBytePixels(g.storage, [&]<typename T>(T, std::uint32_t channels) {
        vondra::MirrorIpp<T>(direction, width, height, reinterpret_cast<T*>(image.Pixels()), channels, true);
      })) {
    return true;
  }
  if (direction & 0x1) {
    std::vector<std::uint8_t> copy(g.stride);
    for (std::int32_t y = 0; y < g.height; ++y) {
      std::uint8_t* row = Row(image, g, y);
      std::memcpy(copy.data(), row, g.stride);
      for (std::int32_t x = 0; x < g.width; ++x) CopyPixel(copy.data(), g.width - 1 - x, row, x, g.storage);
    }
  }
  if (direction & 0x2) {
    for (std::int32_t y = 0; y < g.height / 2; ++y)
      std::swap_ranges(Row(image, g, y), Row(image, g, y) + g.stride, Row(image, g, g.height - 1 - y));
  }
  return true;
}

}  // namespace

bool DibFlipVertical(PackedDib& image) { return MirrorDib(image, 0x2); }

bool DibFlipHorizontal(PackedDib& image) { return MirrorDib(image, 0x1); }

bool DibRotate(PackedDib& image, std::int32_t angle, std::int32_t /*quality*/) {
  if (!image::IsValidPackedDib(image)) return false;
  if (angle == 180) return MirrorDib(image, 0x3);
  if (angle != 90 && angle != 270) return false;
  const Geometry g = GeometryOf(image);
  PackedDib out = SameKind(image, g.height, g.width, true);
  if (!out) return false;
  // Clockwise on the screen; rows stored bottom first turn the other way in memory.
  const bool memoryNinety = (angle == 90) == g.bottomUp;
  const auto width = static_cast<std::uint32_t>(g.width), height = static_cast<std::uint32_t>(g.height);
  const bool whole = WithWholeBytePixels(g.storage, [&]<typename T>(T, std::uint32_t channels) {
    const auto* src = reinterpret_cast<const T*>(image.Pixels());
    auto* dst = reinterpret_cast<T*>(out.Pixels());
    // Stripes of source columns fill output rows of their own: the pool's threads share
    // the turn, and the new block's first touches, without meeting.
    constexpr std::uint32_t kStripe = 128;
    const int stripes = static_cast<int>((width + kStripe - 1) / kStripe);
    ParallelLoop(cv::Range(0, stripes), [&](const cv::Range& r) {
      const std::uint32_t first = static_cast<std::uint32_t>(r.start) * kStripe;
      const std::uint32_t end = std::min(width, static_cast<std::uint32_t>(r.end) * kStripe);
      if (memoryNinety) vondra::Rotate90Into<T>(src, dst, width, height, channels, first, end);
      else vondra::Rotate270Into<T>(src, dst, width, height, channels, first, end);
    });
  });
  if (!whole) {
    const Geometry o = GeometryOf(out);
    for (std::int32_t dy = 0; dy < o.height; ++dy) {
      std::uint8_t* d = Row(out, o, dy);
      for (std::int32_t dx = 0; dx < o.width; ++dx) {
        // Clockwise 90: source (dy, h-1-dx); clockwise 270: source (w-1-dy, dx).
        const std::int32_t sx = angle == 90 ? dy : g.width - 1 - dy;
        const std::int32_t sy = angle == 90 ? g.height - 1 - dx : dx;
        CopyPixel(Row(image, g, sy), sx, d, dx, g.storage);
      }
    }
  }
  image = std::move(out);
  return true;
}

bool DibCrop(PackedDib& image, const InclusiveRect& rect) {
  if (!image::IsValidPackedDib(image) || rect.left < 0 || rect.top < 0) return false;
  const Geometry g = GeometryOf(image);
  const std::int32_t right = std::min(rect.right, g.width - 1), bottom = std::min(rect.bottom, g.height - 1);
  if (right < rect.left || bottom < rect.top) return false;
  PackedDib out = SameKind(image, right - rect.left + 1, bottom - rect.top + 1, false);
  if (!out) return false;
  const Geometry o = GeometryOf(out);
  for (std::int32_t y = 0; y < o.height; ++y) {
    const std::uint8_t* s = Row(image, g, rect.top + y);
    std::uint8_t* d = Row(out, o, y);
    if (g.storage >= 8) {
      std::memcpy(d, s + static_cast<std::size_t>(rect.left) * (g.storage / 8),
                  static_cast<std::size_t>(o.width) * (g.storage / 8));
    } else {
      for (std::int32_t x = 0; x < o.width; ++x) CopyPixel(s, rect.left + x, d, x, g.storage);
    }
  }
  image = std::move(out);
  return true;
}

bool DibAutoLevel(PackedDib& image, double low, double high) { return AutoStretch(image, low, high, true); }
bool DibAutoContrast(PackedDib& image, double low, double high) { return AutoStretch(image, low, high, false); }

}  // namespace lumavist::processing
