// The horizontal mirror of one row, compiled once per Highway target: whole vectors are
// taken from both ends, reversed and written to the other end; the middle that is left
// goes pixel by pixel.
#include "kernels/mirror_row.h"

#include <algorithm>
#include <cstddef>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/mirror_row.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#ifndef VONDRA_KERNELS_MIRROR_ROW_ONCE
#define VONDRA_KERNELS_MIRROR_ROW_ONCE
namespace vondra::kernels::mirror {

// Pixels [lo, hi) of the row, reversed in place.
inline void ReverseMiddle(std::uint8_t* row, std::size_t lo, std::size_t hi, std::size_t channels) {
  while (hi > lo + 1) {
    --hi;
    std::swap_ranges(row + lo * channels, row + (lo + 1) * channels, row + hi * channels);
    ++lo;
  }
}

}  // namespace vondra::kernels::mirror
#endif

HWY_BEFORE_NAMESPACE();
namespace vondra::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Byte lanes in reverse order: 16-bit lanes reversed, then the two bytes of each swapped.
template <class D>
HWY_INLINE hn::Vec<D> ReverseBytes(D d, hn::Vec<D> v) {
  const hn::RepartitionToWide<D> d16;
  const auto w = hn::Reverse(d16, hn::BitCast(d16, v));
  return hn::BitCast(d, hn::Or(hn::ShiftLeft<8>(w), hn::ShiftRight<8>(w)));
}

void ReverseRow8Vec(std::uint8_t* HWY_RESTRICT row, std::uint32_t width, std::uint32_t channels) {
  std::size_t lo = 0, hi = width;
#if HWY_TARGET != HWY_SCALAR
  if (channels == 3) {
    const hn::CappedTag<std::uint8_t, 32> d;
    const std::size_t n = hn::Lanes(d);
    for (; hi - lo >= 2 * n; lo += n, hi -= n) {
      hn::Vec<decltype(d)> a0, a1, a2, b0, b1, b2;
      hn::LoadInterleaved3(d, row + 3 * lo, a0, a1, a2);
      hn::LoadInterleaved3(d, row + 3 * (hi - n), b0, b1, b2);
      hn::StoreInterleaved3(ReverseBytes(d, b0), ReverseBytes(d, b1), ReverseBytes(d, b2), d, row + 3 * lo);
      hn::StoreInterleaved3(ReverseBytes(d, a0), ReverseBytes(d, a1), ReverseBytes(d, a2), d, row + 3 * (hi - n));
    }
  } else if (channels == 4) {
    // A pixel is one 32-bit lane; the row's bytes may start anywhere.
    const hn::ScalableTag<std::uint32_t> d;
    const hn::Repartition<std::uint8_t, decltype(d)> d8;
    const std::size_t n = hn::Lanes(d);
    for (; hi - lo >= 2 * n; lo += n, hi -= n) {
      const auto a = hn::BitCast(d, hn::LoadU(d8, row + 4 * lo));
      const auto b = hn::BitCast(d, hn::LoadU(d8, row + 4 * (hi - n)));
      hn::StoreU(hn::BitCast(d8, hn::Reverse(d, b)), d8, row + 4 * lo);
      hn::StoreU(hn::BitCast(d8, hn::Reverse(d, a)), d8, row + 4 * (hi - n));
    }
  } else {
    const hn::ScalableTag<std::uint8_t> d;
    const std::size_t n = hn::Lanes(d);
    for (; hi - lo >= 2 * n; lo += n, hi -= n) {
      const auto a = hn::LoadU(d, row + lo);
      const auto b = hn::LoadU(d, row + hi - n);
      hn::StoreU(ReverseBytes(d, b), d, row + lo);
      hn::StoreU(ReverseBytes(d, a), d, row + hi - n);
    }
  }
#endif
  mirror::ReverseMiddle(row, lo, hi, channels);
}

}  // namespace HWY_NAMESPACE
}  // namespace vondra::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vondra::kernels {

HWY_EXPORT(ReverseRow8Vec);

bool ReverseRowPixels8(std::uint8_t* row, std::uint32_t width, std::uint32_t channels) {
  if (channels != 1 && channels != 3 && channels != 4) return false;
  if (row == nullptr || width < 2) return true;
  HWY_DYNAMIC_DISPATCH(ReverseRow8Vec)(row, width, channels);
  return true;
}

}  // namespace vondra::kernels
#endif  // HWY_ONCE
