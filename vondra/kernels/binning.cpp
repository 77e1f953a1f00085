// Software binning kernels: scalar rules and Highway forms.
//
// The vector form works per output row in chunks of output samples: the N source rows
// of the chunk are added column by column into wide accumulators (widened lanes), the
// accumulators are reduced horizontally in groups of N (pairs of lanes for the
// same-colour sampling, whose two Bayer phases interleave), and the group sums are
// combined and narrowed. A chunk is read completely before it is written; every output
// index lies before the source samples still to be read, so working in place is safe.
#include "kernels/binning.h"

#include <algorithm>

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once more for each instruction set being built, so
// this path must resolve from the include root and be defined before that header is included.
#define HWY_TARGET_INCLUDE "kernels/binning.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

// Functions between this and HWY_AFTER_NAMESPACE are compiled with the current target's
// instruction set enabled. Vector code placed outside the pair would not have those instructions
// available.
HWY_BEFORE_NAMESPACE();
namespace vondra::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Output samples per chunk (even, so a chunk holds whole 2 x 2 output cells).
constexpr std::size_t kChunk = 256;

// acc[i] = sum over m of rows[m][i], widened.
template <typename T, typename Acc, int N>
HWY_INLINE void VerticalSum(const T* const* rows, std::size_t n, Acc* HWY_RESTRICT acc) {
  // dt has as many lanes as da but of the narrower sample type, so one promoted load fills exactly
  // one accumulator vector.
  const hn::ScalableTag<Acc> da;
  const hn::Rebind<T, decltype(da)> dt;
  const std::size_t lanes = hn::Lanes(da);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    auto s = hn::PromoteTo(da, hn::LoadU(dt, rows[0] + i));
    for (int m = 1; m < N; ++m) s = hn::Add(s, hn::PromoteTo(da, hn::LoadU(dt, rows[m] + i)));
    // This is an aligned store: acc must be vector aligned, and i only advances by whole vectors.
    // The sources use LoadU because a chunk may start at any sample of a row.
    hn::Store(s, da, acc + i);
  }
  // Takes the columns short of a whole vector with the same sums, so acc[0 .. n) is completely set
  // for the reduction that follows.
  for (; i < n; ++i) {
    Acc s = 0;
    for (int m = 0; m < N; ++m) s = static_cast<Acc>(s + rows[m][i]);
    acc[i] = s;
  }
}

// out unit j = sum of in units K*j .. K*j+K-1, where a unit is U (one or two Acc lanes);
// the additions are done in Acc lanes so the two halves of a unit never carry into
// each other.
template <typename Acc, typename U, int K>
HWY_INLINE void ReduceGroups(const Acc* HWY_RESTRICT in, Acc* HWY_RESTRICT out, std::size_t outUnits) {
  // Lanes per unit: 1 for adjacent blocks, 2 for same-colour pairs. With K = 2 and pairs, input
  // lanes c0 c1 c2 c3 give the output pair (c0 + c2, c1 + c3), so the two Bayer phases stay apart.
  constexpr std::size_t kWidth = sizeof(U) / sizeof(Acc);
  std::size_t j = 0;
#if HWY_TARGET != HWY_SCALAR
  if constexpr (K == 2 && kWidth == 1) {
    // Neighbouring lanes as the halves of one double-width lane: add the halves there
    // and keep the low half, cheaper than de-interleaving.
    using Wide = hwy::UnsignedFromSize<2 * sizeof(Acc)>;
    const hn::ScalableTag<Wide> dw;
    const hn::Rebind<Acc, decltype(dw)> dn;
    const std::size_t lanes = hn::Lanes(dw);
    // Mask for the lower half of a wide lane. For 16-bit lanes 5 and 7 the wide lane holds both;
    // masking gives one, shifting by 16 the other, and their sum 12 fits the low half that
    // TruncateTo keeps. It does not matter which half comes first.
    const auto low = hn::Set(dw, static_cast<Wide>(hwy::LimitsMax<Acc>()));
    const Wide* inW = reinterpret_cast<const Wide*>(in);
    for (; j + lanes <= outUnits; j += lanes) {
      const auto v = hn::LoadU(dw, inW + j);
      const auto sum = hn::Add(hn::And(v, low), hn::ShiftRight<8 * sizeof(Acc)>(v));
      hn::StoreU(hn::TruncateTo(dn, sum), dn, out + j);
    }
  } else if constexpr (K >= 2 && K <= 4) {
    const hn::ScalableTag<U> du;
    const hn::Repartition<Acc, decltype(du)> da;
    const std::size_t lanes = hn::Lanes(du);
    const U* inU = reinterpret_cast<const U*>(in);
    U* outU = reinterpret_cast<U*>(out);
    // De-interleaving puts member k of each group into its own vector, so adding the K vectors
    // lane by lane sums K neighbouring units at once. The load reads K * lanes units, which the
    // loop condition keeps within the input.
    for (; j + lanes <= outUnits; j += lanes) {
      if constexpr (K == 2) {
        hn::Vec<decltype(du)> a, b;
        hn::LoadInterleaved2(du, inU + K * j, a, b);
        hn::StoreU(hn::BitCast(du, hn::Add(hn::BitCast(da, a), hn::BitCast(da, b))), du, outU + j);
      } else if constexpr (K == 3) {
        hn::Vec<decltype(du)> a, b, c;
        hn::LoadInterleaved3(du, inU + K * j, a, b, c);
        const auto s = hn::Add(hn::Add(hn::BitCast(da, a), hn::BitCast(da, b)), hn::BitCast(da, c));
        hn::StoreU(hn::BitCast(du, s), du, outU + j);
      } else {
        hn::Vec<decltype(du)> a, b, c, e;
        hn::LoadInterleaved4(du, inU + K * j, a, b, c, e);
        const auto s = hn::Add(hn::Add(hn::BitCast(da, a), hn::BitCast(da, b)),
                               hn::Add(hn::BitCast(da, c), hn::BitCast(da, e)));
        hn::StoreU(hn::BitCast(du, s), du, outU + j);
      }
    }
  }
#endif
  // Finishes the units left by the vector loops. It also does the whole job for K = 5 and K = 7,
  // which have no vector branch above, and for the scalar target.
  for (; j < outUnits; ++j) {
    for (std::size_t l = 0; l < kWidth; ++l) {
      Acc s = 0;
      for (int k = 0; k < K; ++k) s = static_cast<Acc>(s + in[(K * j + k) * kWidth + l]);
      out[j * kWidth + l] = s;
    }
  }
}

// Reduces groups of N, splitting 6 into 2 then 3 and 8 into 2 then 4 because ReduceGroups has
// vector paths only up to 4. For N = 6, tmp receives a0+a1, a2+a3 and a4+a5, and the second pass
// adds those three. tmp must hold N / 2 units per output unit and must not overlap acc or out.
template <typename Acc, typename U, int N>
HWY_INLINE void HorizontalSum(const Acc* HWY_RESTRICT acc, Acc* HWY_RESTRICT tmp, Acc* HWY_RESTRICT out,
                              std::size_t outUnits) {
  if constexpr (N == 6) {
    ReduceGroups<Acc, U, 2>(acc, tmp, 3 * outUnits);
    ReduceGroups<Acc, U, 3>(tmp, out, outUnits);
  } else if constexpr (N == 8) {
    ReduceGroups<Acc, U, 2>(acc, tmp, 4 * outUnits);
    ReduceGroups<Acc, U, 4>(tmp, out, outUnits);
  } else {
    (void)tmp;
    ReduceGroups<Acc, U, N>(acc, out, outUnits);
  }
}

// Group sums to samples: clamp to `limit`, keep the low bits, or divide by N x N.
// Division by a non-power of two goes through single precision: sums stay below 2^22,
// so the correctly rounded quotient never crosses the next integer and truncation
// gives the integer quotient.
template <typename T, typename Acc, int N, BinMethod M>
HWY_INLINE void Combine(const Acc* HWY_RESTRICT sums, std::size_t n, std::uint32_t limit, T* HWY_RESTRICT dst) {
  constexpr std::uint32_t kArea = N * N;
  constexpr bool kPow2 = (kArea & (kArea - 1)) == 0;
  // Only read when kPow2 holds: areas 4, 16 and 64 need shifts of 2, 4 and 6. For the other
  // factors the value 6 has no meaning.
  constexpr int kShift = N == 2 ? 2 : (N == 4 ? 4 : 6);
  constexpr std::uint32_t kMask = sizeof(T) == 1 ? 0xFFu : 0xFFFFu;
  // The rule for a single sum, used for the tail. It must agree with the vector branches below, or
  // the last few samples of a chunk would differ from the rest.
  auto one = [&](std::uint32_t s) -> T {
    if constexpr (M == BinMethod::SumClamp) return static_cast<T>(s < limit ? s : limit);
    if constexpr (M == BinMethod::Sum) return static_cast<T>(s & kMask);
    return static_cast<T>(s / kArea);
  };
  std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<std::uint32_t> d32;
  const hn::Rebind<std::int32_t, decltype(d32)> di;
  const hn::Rebind<float, decltype(d32)> df;
  const hn::Rebind<Acc, decltype(d32)> da;
  const hn::Rebind<T, decltype(d32)> dt;
  const std::size_t lanes = hn::Lanes(d32);
  const auto vlimit = hn::Set(d32, limit);
  const auto vmask = hn::Set(d32, kMask);
  const auto varea = hn::Set(df, static_cast<float>(kArea));
  for (; i + lanes <= n; i += lanes) {
    hn::Vec<decltype(d32)> s;
    // All arithmetic below is done in 32-bit lanes, so 16-bit sums are widened first while 32-bit
    // sums load directly.
    if constexpr (sizeof(Acc) == 4) {
      s = hn::LoadU(d32, reinterpret_cast<const std::uint32_t*>(sums) + i);
    } else {
      s = hn::PromoteTo(d32, hn::LoadU(da, sums + i));
    }
    if constexpr (M == BinMethod::SumClamp) {
      s = hn::Min(s, vlimit);
    } else if constexpr (M == BinMethod::Sum) {
      s = hn::And(s, vmask);
    } else if constexpr (kPow2) {
      s = hn::ShiftRight<kShift>(s);
    } else {
      // The sums are reinterpreted as signed for the conversion, which is harmless as they are far
      // below 2^31. The tightest case is N = 7 with sum 3211214: the quotient is about 65534.98,
      // floats there are 1/256 apart, so it cannot round up to 65535 and truncates to 65534.
      const auto q = hn::Div(hn::ConvertTo(df, hn::BitCast(di, s)), varea);
      s = hn::BitCast(d32, hn::ConvertTo(di, q));
    }
    // DemoteTo saturates, but each branch has already brought the value into T's range. The mask
    // matters here: an 8-bit sum of 300 must wrap to 44, whereas saturation alone would give 255.
    hn::StoreU(hn::DemoteTo(dt, hn::BitCast(di, s)), dt, dst + i);
  }
#else
  (void)kPow2;
  (void)kShift;
#endif
  for (; i < n; ++i) dst[i] = one(sums[i]);
}

// Bins a frame in place. The result is packed at oW samples a row from the start of the buffer,
// not at the source width, so callers must use the new width as the row pitch.
template <typename T, typename Acc, int N, BinMethod M>
void BinRawT(T* frame, std::uint32_t width, std::uint32_t height, std::uint32_t limit, bool sameColour) {
  const std::size_t oW = BinnedDimension(width, N);
  const std::size_t oH = BinnedDimension(height, N);
  if (oW == 0 || oH == 0) return;
  // Units of one lane (adjacent blocks) or two lanes (same-colour pairs).
  using Pair = hwy::UnsignedFromSize<2 * sizeof(Acc)>;
  // acc takes N source columns per output sample, and tmp takes half of that, which is the size of
  // the first pass for N = 6 or 8. HWY_ALIGN is required by the aligned store in VerticalSum.
  HWY_ALIGN Acc acc[kChunk * N];
  HWY_ALIGN Acc tmp[kChunk * N / 2];
  HWY_ALIGN Acc sums[kChunk];
  const std::size_t W = width;
  for (std::size_t y = 0; y < oH; ++y) {
    const T* rows[N];
    for (int m = 0; m < N; ++m) {
      // Same-colour rows are two apart and output rows alternate between the two Bayer phases. For
      // N = 2, output rows 0, 1, 2, 3 read source rows 0,2 then 1,3 then 4,6 then 5,7; with
      // adjacent blocks, output row 3 reads rows 6 and 7.
      const std::size_t r = sameColour ? 2 * N * (y / 2) + (y % 2) + 2 * m : y * N + m;
      rows[m] = frame + r * W;
    }
    T* dst = frame + y * oW;
    for (std::size_t x0 = 0; x0 < oW; x0 += kChunk) {
      const std::size_t count = std::min(kChunk, oW - x0);
      // Both samplings read the source columns N*x0 .. N*(x0+count) for an even x0.
      const T* chunkRows[N];
      for (int m = 0; m < N; ++m) chunkRows[m] = rows[m] + N * x0;
      VerticalSum<T, Acc, N>(chunkRows, N * count, acc);
      if (sameColour) {
        // Columns c and c + 1 form one unit, so count samples are count / 2 units. This relies on
        // an even count: an odd one would leave its last entry in sums unset.
        HorizontalSum<Acc, Pair, N>(acc, tmp, sums, count / 2);
      } else {
        HorizontalSum<Acc, Acc, N>(acc, tmp, sums, count);
      }
      // Writing only after the chunk is summed is what allows the overlap in the first row. For N
      // = 2 the first chunk reads columns 0 to 511 and then overwrites 0 to 255, while the next
      // chunk starts reading at 512.
      Combine<T, Acc, N, M>(sums, count, limit, dst + x0);
    }
  }
}

// The packed 3-byte form of BinRawT. Each byte position is summed on its own, so the result does
// not depend on whether red or blue comes first. 16-bit accumulators suffice, as the largest sum
// is 64 * 255 = 16320.
template <int N, BinMethod M>
void BinRgbT(std::uint8_t* frame, std::uint32_t width, std::uint32_t height) {
  const std::size_t oW = BinnedDimension(width, N);
  const std::size_t oH = BinnedDimension(height, N);
  if (oW == 0 || oH == 0) return;
  HWY_ALIGN std::uint16_t acc[3 * kChunk * N];
  HWY_ALIGN std::uint16_t sums[3 * kChunk];
  const std::size_t pitch = std::size_t{width} * 3;
  for (std::size_t y = 0; y < oH; ++y) {
    std::uint8_t* dst = frame + 3 * y * oW;
    for (std::size_t x0 = 0; x0 < oW; x0 += kChunk) {
      const std::size_t count = std::min(kChunk, oW - x0);
      const std::uint8_t* rows[N];
      for (int m = 0; m < N; ++m) rows[m] = frame + (y * N + m) * pitch + 3 * N * x0;
      VerticalSum<std::uint8_t, std::uint16_t, N>(rows, 3 * N * count, acc);
      for (std::size_t j = 0; j < count; ++j) {
        for (std::size_t b = 0; b < 3; ++b) {
          std::uint16_t s = 0;
          // Byte b of source column c sits at acc[3 * c + b], so members of a group are three
          // lanes apart. For N = 2, j = 1, b = 0 this adds acc[6] and acc[9].
          for (int k = 0; k < N; ++k) s = static_cast<std::uint16_t>(s + acc[3 * (N * j + k) + b]);
          sums[3 * j + b] = s;
        }
      }
      // Every byte counts as one sample, hence 3 * count. The limit is the full byte range, since
      // this format takes no bit depth.
      Combine<std::uint8_t, std::uint16_t, N, M>(sums, 3 * count, 255u, dst + 3 * x0);
    }
  }
}

// Turns the run-time method into a template argument so that the choice is made once per frame
// instead of per sample. A value other than SumClamp or Sum averages, as in the scalar functions.
template <typename T, typename Acc, int N>
void BinRawMethod(T* frame, std::uint32_t width, std::uint32_t height, BinMethod method, std::uint32_t limit,
                  bool sameColour) {
  switch (method) {
    case BinMethod::SumClamp:
      return BinRawT<T, Acc, N, BinMethod::SumClamp>(frame, width, height, limit, sameColour);
    case BinMethod::Sum:
      return BinRawT<T, Acc, N, BinMethod::Sum>(frame, width, height, limit, sameColour);
    default:
      return BinRawT<T, Acc, N, BinMethod::Average>(frame, width, height, limit, sameColour);
  }
}

// Turns the factor into a template argument, which fixes group sizes and buffer sizes at compile
// time. A factor outside 2 to 8 leaves the frame untouched; the range must match ValidFactor.
template <typename T, typename Acc>
void BinRawFactor(T* frame, std::uint32_t width, std::uint32_t height, std::uint32_t factor, BinMethod method,
                  std::uint32_t limit, bool sameColour) {
  switch (factor) {
    case 2: return BinRawMethod<T, Acc, 2>(frame, width, height, method, limit, sameColour);
    case 3: return BinRawMethod<T, Acc, 3>(frame, width, height, method, limit, sameColour);
    case 4: return BinRawMethod<T, Acc, 4>(frame, width, height, method, limit, sameColour);
    case 5: return BinRawMethod<T, Acc, 5>(frame, width, height, method, limit, sameColour);
    case 6: return BinRawMethod<T, Acc, 6>(frame, width, height, method, limit, sameColour);
    case 7: return BinRawMethod<T, Acc, 7>(frame, width, height, method, limit, sameColour);
    case 8: return BinRawMethod<T, Acc, 8>(frame, width, height, method, limit, sameColour);
    default: return;
  }
}

template <int N>
void BinRgbMethod(std::uint8_t* frame, std::uint32_t width, std::uint32_t height, BinMethod method) {
  switch (method) {
    case BinMethod::SumClamp: return BinRgbT<N, BinMethod::SumClamp>(frame, width, height);
    case BinMethod::Sum: return BinRgbT<N, BinMethod::Sum>(frame, width, height);
    default: return BinRgbT<N, BinMethod::Average>(frame, width, height);
  }
}

// 16-bit group sums reach 64 x 65535 and need 32-bit accumulators; 8-bit ones stay
// below 2^14 and fit 16 bits.
void BinRaw8Vec(std::uint8_t* frame, std::uint32_t width, std::uint32_t height, std::uint32_t factor,
                BinMethod method, std::uint32_t limit, bool sameColour) {
  BinRawFactor<std::uint8_t, std::uint16_t>(frame, width, height, factor, method, limit, sameColour);
}
void BinRaw16Vec(std::uint16_t* frame, std::uint32_t width, std::uint32_t height, std::uint32_t factor,
                 BinMethod method, std::uint32_t limit, bool sameColour) {
  BinRawFactor<std::uint16_t, std::uint32_t>(frame, width, height, factor, method, limit, sameColour);
}
void BinRgbVec(std::uint8_t* frame, std::uint32_t width, std::uint32_t height, std::uint32_t factor,
               BinMethod method) {
  switch (factor) {
    case 2: return BinRgbMethod<2>(frame, width, height, method);
    case 3: return BinRgbMethod<3>(frame, width, height, method);
    case 4: return BinRgbMethod<4>(frame, width, height, method);
    case 5: return BinRgbMethod<5>(frame, width, height, method);
    case 6: return BinRgbMethod<6>(frame, width, height, method);
    case 7: return BinRgbMethod<7>(frame, width, height, method);
    case 8: return BinRgbMethod<8>(frame, width, height, method);
    default: return;
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace vondra::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vondra::kernels {

// HWY_EXPORT builds the table of per-target versions that HWY_DYNAMIC_DISPATCH later chooses from.
// It belongs under HWY_ONCE so that the repeated inclusions do not define it again.
HWY_EXPORT(BinRaw8Vec);
HWY_EXPORT(BinRaw16Vec);
HWY_EXPORT(BinRgbVec);

namespace {

// Indexed by pixel format code, so the order of the entries must follow the codes. If
// kPixelFormatCount grows without a new entry here, the tail is silently filled with 0.
constexpr std::uint8_t kBitDepths[kPixelFormatCount] = {
    8, 10, 12, 14, 16,  // RAW8 .. RAW16
    8, 8, 8, 8,         // YUV411, VUYY, YUV444, RGB888
    8, 12, 8,           // GMCY8, GMCY12, UYVY
    12, 11,             // RAW12PACK, RAW11
    16, 16, 16, 16, 16, // HDR8HL .. HDR14HL
    10,                 // RAW10PACK
};

// Largest value of the clamped sum, never above the sample width.
std::uint32_t ClampLimit(std::uint8_t bitDepth, std::uint32_t sampleMax) {
  // A 12-bit depth gives 4095. Depths of 16 and more take the constant, which also keeps the shift
  // below the width of the type. The minimum then caps the limit for narrow storage: depth 12 with
  // 8-bit samples yields 255.
  const std::uint32_t v = bitDepth >= 16 ? 0xFFFFu : (1u << bitDepth) - 1u;
  return std::min(v, sampleMax);
}

// The rule as written: for each output sample its N x N source samples, in raster order.
template <typename T>
void BinRawScalar(T* frame, std::uint32_t width, std::uint32_t height, std::uint32_t n, BinMethod method,
                  std::uint32_t limit, bool sameColour) {
  // Works in place without a buffer because raster order keeps each write at or before the first
  // source sample of its own block, and before those of later blocks.
  const std::size_t oW = BinnedDimension(width, n);
  const std::size_t oH = BinnedDimension(height, n);
  const std::uint32_t mask = sizeof(T) == 1 ? 0xFFu : 0xFFFFu;
  for (std::size_t y = 0; y < oH; ++y) {
    for (std::size_t x = 0; x < oW; ++x) {
      std::uint32_t sum = 0;
      for (std::size_t m = 0; m < n; ++m) {
        const std::size_t r = sameColour ? 2 * n * (y / 2) + (y % 2) + 2 * m : y * n + m;
        for (std::size_t k = 0; k < n; ++k) {
          // Same phase pattern as for the rows: with n = 2, output column 3 reads source columns 5
          // and 7 in same-colour mode, but 6 and 7 otherwise.
          const std::size_t c = sameColour ? 2 * n * (x / 2) + (x % 2) + 2 * k : x * n + k;
          sum += frame[r * width + c];
        }
      }
      // SumClamp saturates at limit, Sum wraps at the sample width, and the average truncates
      // rather than rounds. The sum itself cannot overflow 32 bits, being at most 64 * 65535.
      std::uint32_t v = method == BinMethod::SumClamp ? std::min(sum, limit)
                        : method == BinMethod::Sum    ? (sum & mask)
                                                      : sum / (n * n);
      frame[y * oW + x] = static_cast<T>(v);
    }
  }
}

void BinRgbScalar(std::uint8_t* frame, std::uint32_t width, std::uint32_t height, std::uint32_t n,
                  BinMethod method) {
  const std::size_t oW = BinnedDimension(width, n);
  const std::size_t oH = BinnedDimension(height, n);
  for (std::size_t y = 0; y < oH; ++y) {
    for (std::size_t x = 0; x < oW; ++x) {
      // Output pixel 0 shares its bytes with source pixel 0. Writing byte 0 before byte 1 is
      // summed does no harm, because each pass over b reads only bytes at its own position.
      for (std::size_t b = 0; b < 3; ++b) {
        std::uint32_t sum = 0;
        for (std::size_t m = 0; m < n; ++m)
          for (std::size_t k = 0; k < n; ++k) sum += frame[3 * ((y * n + m) * width + x * n + k) + b];
        std::uint32_t v = method == BinMethod::SumClamp ? std::min(sum, 255u)
                          : method == BinMethod::Sum    ? (sum & 0xFFu)
                                                        : sum / (n * n);
        frame[3 * (y * oW + x) + b] = static_cast<std::uint8_t>(v);
      }
    }
  }
}

// The upper bound also protects the arithmetic: the 16-bit accumulators and the single-precision
// division are sized for at most 8 x 8 samples.
bool ValidFactor(std::uint32_t factor) { return factor >= 2 && factor <= 8; }

}  // namespace

// Returns 0 for a code outside the table, so the lookup never reads past its end.
std::uint8_t PixelFormatBitDepth(std::uint8_t code) { return code < kPixelFormatCount ? kBitDepths[code] : 0; }

// A null frame or a factor outside 2 to 8 returns without touching anything and without a report.
// bitDepth only affects SumClamp, and useSimd selects the implementation, not the rule.
void BinRaw8(std::uint8_t* frame, std::uint32_t width, std::uint32_t height, std::uint32_t factor, BinMethod method,
             std::uint8_t bitDepth, bool sameColour, bool useSimd) {
  if (frame == nullptr || !ValidFactor(factor)) return;
  const std::uint32_t limit = ClampLimit(bitDepth, 0xFFu);
  if (!useSimd) return BinRawScalar(frame, width, height, factor, method, limit, sameColour);
  HWY_DYNAMIC_DISPATCH(BinRaw8Vec)(frame, width, height, factor, method, limit, sameColour);
}

// As BinRaw8 for 16-bit samples, where the depth matters more: four 12-bit samples of 2000 sum to
// 8000 and SumClamp stores 4095, although the storage could hold the full sum.
void BinRaw16(std::uint16_t* frame, std::uint32_t width, std::uint32_t height, std::uint32_t factor,
              BinMethod method, std::uint8_t bitDepth, bool sameColour, bool useSimd) {
  if (frame == nullptr || !ValidFactor(factor)) return;
  const std::uint32_t limit = ClampLimit(bitDepth, 0xFFFFu);
  if (!useSimd) return BinRawScalar(frame, width, height, factor, method, limit, sameColour);
  HWY_DYNAMIC_DISPATCH(BinRaw16Vec)(frame, width, height, factor, method, limit, sameColour);
}

void BinRgb(std::uint8_t* frame, std::uint32_t width, std::uint32_t height, std::uint32_t factor, BinMethod method,
            bool useSimd) {
  if (frame == nullptr || !ValidFactor(factor)) return;
  if (!useSimd) return BinRgbScalar(frame, width, height, factor, method);
  HWY_DYNAMIC_DISPATCH(BinRgbVec)(frame, width, height, factor, method);
}

// Chooses the kernel from the pixel format and bins data in place. False means nothing was
// changed: null data, a factor outside 2 to 8, or a format that is neither raw nor RGB888. True
// means the format was handled, even if the binned size is zero.
bool SoftBinDispatch(void* data, std::uint32_t width, std::uint32_t height, std::uint8_t factor,
                     std::uint8_t methodByte, std::uint8_t pixelFormat, bool sameColour, bool useSimd) {
  if (data == nullptr || !ValidFactor(factor)) return false;
  const BinMethod method = BinMethodFromByte(methodByte);
  if (IsRawPixelFormat(pixelFormat)) {
    const std::uint8_t depth = PixelFormatBitDepth(pixelFormat);
    // Depth decides the storage width: up to 8 bits is one byte a sample, anything deeper is read
    // as 16-bit samples. In the second case data must be aligned for 16-bit access and hold two
    // bytes per pixel.
    if (depth <= 8) {
      BinRaw8(static_cast<std::uint8_t*>(data), width, height, factor, method, depth, sameColour, useSimd);
    } else {
      BinRaw16(static_cast<std::uint16_t*>(data), width, height, factor, method, depth, sameColour, useSimd);
    }
    return true;
  }
  if (pixelFormat == kPixelFormatRgb888) {
    BinRgb(static_cast<std::uint8_t*>(data), width, height, factor, method, useSimd);
    return true;
  }
  return false;
}

}  // namespace vondra::kernels
#endif  // HWY_ONCE
