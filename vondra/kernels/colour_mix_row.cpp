// The colour matrix in 32-bit lanes: with every row's absolute sum times the largest
// sample below 2^31 the three-term sum is exact there, as in the 64-bit tables.
#include "kernels/colour_mix_row.h"

#include <cstddef>
#include <cstdlib>

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each extra instruction set, so it must name this
// very file. The guard around the mix namespace keeps Plain from being defined again on those
// passes.
#define HWY_TARGET_INCLUDE "kernels/colour_mix_row.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#ifndef VONDRA_KERNELS_COLOUR_MIX_RULES
#define VONDRA_KERNELS_COLOUR_MIX_RULES
namespace vondra::kernels::mix {

// Scalar form with 64-bit sums. Run hands it the pixels left after the last full vector, or the
// whole run on the scalar target, so both must round and clamp alike.
template <typename T>
void Plain(T* pixels, std::uint32_t n, std::uint32_t channels, std::uint32_t red, const std::int32_t m[9],
           std::uint32_t maxv) {
  const std::uint32_t blue = 2 - red;
  for (std::uint32_t i = 0; i < n; ++i) {
    T* px = pixels + channels * static_cast<std::size_t>(i);
    const std::int64_t r = px[red], g = px[1], b = px[blue];
    T out[3];
    for (int q = 0; q < 3; ++q) {
      // Coefficients are scaled by 16384: a sample of 100 times 8192 shifts down to 50. The shift
      // rounds towards minus infinity, and negative results are then clamped to 0.
      const std::int64_t v = (r * m[3 * q] + g * m[3 * q + 1] + b * m[3 * q + 2]) >> 14;
      out[q] = static_cast<T>(v < 0 ? 0 : (v > maxv ? maxv : v));
    }
    px[red] = out[0], px[1] = out[1], px[blue] = out[2];
  }
}

}  // namespace vondra::kernels::mix
#endif  // VONDRA_KERNELS_COLOUR_MIX_RULES

HWY_BEFORE_NAMESPACE();
namespace vondra::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <std::uint32_t kChannels, typename T>
void Run(T* pixels, std::uint32_t n, std::uint32_t red, const std::int32_t m[9], std::uint32_t maxv) {
  std::uint32_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<std::int32_t> d;
  // Same lane count as d but with narrow samples, so one vector of each colour matches one vector
  // of 32-bit sums.
  const hn::Rebind<T, decltype(d)> dt;
  const std::uint32_t lanes = static_cast<std::uint32_t>(hn::Lanes(d));
  hn::Vec<decltype(d)> k[9];
  for (int j = 0; j < 9; ++j) k[j] = hn::Set(d, m[j]);
  const auto top = hn::Set(d, static_cast<std::int32_t>(maxv));
  const auto zero = hn::Zero(d);
  // Only whole vectors are taken: with 8 lanes and n = 19, two rounds cover 16 pixels and Plain
  // gets the last 3.
  for (; i + lanes <= n; i += lanes) {
    T* px = pixels + kChannels * static_cast<std::size_t>(i);
    hn::Vec<decltype(dt)> c0, c1, c2, c3;
    if constexpr (kChannels == 3) {
      hn::LoadInterleaved3(dt, px, c0, c1, c2);
    } else {
      hn::LoadInterleaved4(dt, px, c0, c1, c2, c3);
    }
    const auto r = hn::PromoteTo(d, red == 0 ? c0 : c2), g = hn::PromoteTo(d, c1);
    const auto b = hn::PromoteTo(d, red == 0 ? c2 : c0);
    hn::Vec<decltype(dt)> out[3];
    for (int q = 0; q < 3; ++q) {
      // Mul keeps the low 32 bits of each product, so the result is exact only for a matrix that
      // passed ColourMixFits. Its bound on absolute values covers the partial sums as well.
      const auto sum = hn::Add(hn::Add(hn::Mul(r, k[3 * q]), hn::Mul(g, k[3 * q + 1])), hn::Mul(b, k[3 * q + 2]));
      // The explicit upper clamp is needed because DemoteTo saturates at the limit of the sample
      // type, which may lie above maxv.
      out[q] = hn::DemoteTo(dt, hn::Min(hn::Max(hn::ShiftRight<14>(sum), zero), top));
    }
    const auto& first = red == 0 ? out[0] : out[2];
    const auto& third = red == 0 ? out[2] : out[0];
    if constexpr (kChannels == 3) {
      hn::StoreInterleaved3(first, out[1], third, dt, px);
    } else {
      // The fourth sample goes back as it was read.
      hn::StoreInterleaved4(first, out[1], third, c3, dt, px);
    }
  }
#endif
  mix::Plain(pixels + kChannels * static_cast<std::size_t>(i), n - i, kChannels, red, m, maxv);
}

// Turns the run-time channel count into a template argument, outside the pixel loop. HWY_EXPORT
// needs a plain function name, hence one wrapper per sample type.
void Run8(std::uint8_t* pixels, std::uint32_t n, std::uint32_t channels, std::uint32_t red, const std::int32_t m[9],
          std::uint32_t maxv) {
  if (channels == 4) {
    Run<4>(pixels, n, red, m, maxv);
  } else {
    Run<3>(pixels, n, red, m, maxv);
  }
}
void Run16(std::uint16_t* pixels, std::uint32_t n, std::uint32_t channels, std::uint32_t red,
           const std::int32_t m[9], std::uint32_t maxv) {
  if (channels == 4) {
    Run<4>(pixels, n, red, m, maxv);
  } else {
    Run<3>(pixels, n, red, m, maxv);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace vondra::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vondra::kernels {

HWY_EXPORT(Run8);
HWY_EXPORT(Run16);

bool ColourMixFits(const std::int32_t matrix[9], std::uint32_t maxv) {
  for (int q = 0; q < 3; ++q) {
    std::int64_t reach = 0;
    // Widened before llabs because the most negative 32-bit value has no positive counterpart in
    // 32 bits.
    for (int i = 0; i < 3; ++i) reach += std::llabs(static_cast<std::int64_t>(matrix[3 * q + i]));
    // With maxv 65535, a row whose absolute values add up to 32768 reaches 2147450880 and fits;
    // 32769 does not.
    if (reach * static_cast<std::int64_t>(maxv) >= (std::int64_t{1} << 31)) return false;
  }
  return true;
}

void ColourMixRun8(std::uint8_t* pixels, std::uint32_t n, std::uint32_t channels, std::uint32_t red,
                   const std::int32_t matrix[9], std::uint32_t maxv) {
  if (pixels == nullptr || n == 0 || (channels != 3 && channels != 4)) return;
  // Calls the variant for the best instruction set found at run time. A red other than 2 counts as
  // 0, since Plain derives blue as 2 - red.
  HWY_DYNAMIC_DISPATCH(Run8)(pixels, n, channels, red == 2 ? 2u : 0u, matrix, maxv);
}
void ColourMixRun16(std::uint16_t* pixels, std::uint32_t n, std::uint32_t channels, std::uint32_t red,
                    const std::int32_t matrix[9], std::uint32_t maxv) {
  if (pixels == nullptr || n == 0 || (channels != 3 && channels != 4)) return;
  HWY_DYNAMIC_DISPATCH(Run16)(pixels, n, channels, red == 2 ? 2u : 0u, matrix, maxv);
}

}  // namespace vondra::kernels
#endif  // HWY_ONCE
