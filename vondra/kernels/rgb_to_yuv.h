// RGB to YUV of one pixel with the BT.601 studio-range factors, for any bit depth. The
// demosaic calls it twice per interior pixel to compare candidate interpolations.
//
// Each line is evaluated left to right in double precision (the build keeps products
// and sums apart: an FMA would turn grey 176's U of 127.99999999999999 into 128), then
// clamped to 0..max and truncated toward zero.
#pragma once

#include <cstdint>
#include <type_traits>

namespace vondra::kernels {

template <typename T>
void RgbToYuv(std::uint32_t red, std::uint32_t green, std::uint32_t blue, T* y, T* u, T* v, std::uint8_t bitDepth) {
  static_assert(std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t>);
  constexpr unsigned kBits = sizeof(T) * 8;
  constexpr std::uint32_t kAll = (1u << kBits) - 1u;
  // Depths outside 1..sample width would shift by a negative or full width.
  const unsigned depth = bitDepth < 1 ? 1u : (bitDepth > kBits ? kBits : bitDepth);
  const std::uint32_t maxv = kAll >> (kBits - depth);
  const std::uint32_t s = maxv / 255u;
  const double r = static_cast<double>(red & kAll);
  const double g = static_cast<double>(green & kAll);
  const double b = static_cast<double>(blue & kAll);
  const double yv = g * 0.5041294117647058 + r * 0.2567882352941176 + b * 0.09790588235294118 + 16.0 * s;
  const double uv = r * (-0.1482235294117647) - g * 0.2909921568627451 + b * 0.4392156862745098 + 128.0 * s;
  const double vv = r * 0.4392156862745098 - g * 0.36778823529411764 - b * 0.07142745098039215 + 128.0 * s;
  const double top = static_cast<double>(maxv);
  auto fit = [&](double x) -> T {
    if (x > top) return static_cast<T>(maxv);
    if (x < 0.0) return 0;
    return static_cast<T>(x);
  };
  *y = fit(yv);
  *u = fit(uv);
  *v = fit(vv);
}

}  // namespace vondra::kernels
