// Tables of the YUV 4:2:2 to RGB conversions, one 32-bit entry per byte value. The
// products are taken in single precision and truncated toward zero, so that every
// term of a conversion is one look-up and no pixel needs a multiplication. They are
// constants: the compiler fills them, nothing runs at load.
#pragma once

#include <array>
#include <cstdint>

namespace vondra::yuv {

namespace detail {
constexpr std::array<std::int32_t, 256> MakeTable(std::int32_t offset, float factor) {
  std::array<std::int32_t, 256> t{};
  for (std::int32_t i = 0; i < 256; ++i) t[i] = static_cast<std::int32_t>(static_cast<float>(i - offset) * factor);
  return t;
}
}  // namespace detail

// Luma expanded from the 16..235 range.
inline constexpr std::array<std::int32_t, 256> kY = detail::MakeTable(16, 1.164f);
// Chroma terms, centred on 128.
inline constexpr std::array<std::int32_t, 256> kK1596 = detail::MakeTable(128, 1.596f);
inline constexpr std::array<std::int32_t, 256> kK391 = detail::MakeTable(128, 0.391f);
inline constexpr std::array<std::int32_t, 256> kK813 = detail::MakeTable(128, 0.813f);
inline constexpr std::array<std::int32_t, 256> kK2018 = detail::MakeTable(128, 2.018f);

static_assert(kY[16] == 0 && kY[235] == 254);
static_assert(kK2018[0] == -258 && kK2018[255] == 256);

}  // namespace vondra::yuv
