#include "sensors/cmos_gain_ladder.h"

#include <algorithm>

namespace vondra::cmos_ladder {

namespace {
constexpr std::uint8_t kTone[256] = {
#include "sensors/tone_cmos03.inc"
};
constexpr std::uint32_t kLastProduct = 2031;
}  // namespace

std::uint16_t GainCode(std::uint32_t gainPercent) {
  // 64 bits: a huge gain must reach the last step, not wrap to a small product.
  const std::uint32_t p = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{gainPercent} * 105 / 100, kLastProduct));
  if (p < 127) return static_cast<std::uint16_t>(0x1000 + p);
  if (p < 254) return static_cast<std::uint16_t>(0x1080 + p / 2);
  if (p < 508) return static_cast<std::uint16_t>(0x1180 + p / 4);
  if (p < 1016) return static_cast<std::uint16_t>(0x1980 + p / 8);
  return static_cast<std::uint16_t>(0x2980 + p / 8);
}

std::span<const std::uint8_t, 256> ToneTable() { return kTone; }

}  // namespace vondra::cmos_ladder
