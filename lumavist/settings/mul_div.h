// Scaling of sizes given at 96 DPI.
#pragma once

#include <cstdint>

namespace lumavist::settings {

// a x b / c with a 64-bit product, rounded half away from zero; -1 when c is 0 or the
// result does not fit in 32 bits (the Windows rule every DPI scaling follows).
constexpr std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return -1;
  std::int64_t n = a;
  std::int64_t d = c;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  const std::int64_t product = n * b;
  const std::int64_t r = (product >= 0) ? (product + d / 2) / d : (product - d / 2) / d;
  if (r > 2147483647 || r < -2147483647) return -1;
  return static_cast<std::int32_t>(r);
}

}  // namespace lumavist::settings
