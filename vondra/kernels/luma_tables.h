// Luma byte tables filled when the library loads: trunc(0.299 i), trunc(0.587 i) and
// trunc(0.114 i) in double precision. Their sum never exceeds 254, so a colour pixel's
// brightness fits a byte without a product per pixel.
#pragma once

#include <array>
#include <cstdint>

namespace vondra::kernels {

namespace detail {
constexpr std::array<std::uint8_t, 256> MakeLumaTable(double factor) {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(static_cast<double>(i) * factor);
  return t;
}
}  // namespace detail

inline constexpr std::array<std::uint8_t, 256> kLumaRed = detail::MakeLumaTable(0.299);
inline constexpr std::array<std::uint8_t, 256> kLumaGreen = detail::MakeLumaTable(0.587);
inline constexpr std::array<std::uint8_t, 256> kLumaBlue = detail::MakeLumaTable(0.114);

}  // namespace vondra::kernels
