// Per-sample rules of the pixel kernels. The scalar loops and the head and tail of
// every vector loop use these, so a sample gets the same value whichever path it
// takes. Internal to the kernels.
#pragma once

#include <cstdint>

namespace vondra::kernels::rules {

inline std::uint16_t Negative16(std::uint16_t s, std::uint16_t maxv) {
  return static_cast<std::uint16_t>(maxv - s);
}
inline std::uint8_t SubSat8(std::uint8_t s, std::uint8_t v) {
  return s > v ? static_cast<std::uint8_t>(s - v) : 0;
}
inline std::uint16_t SubSat16(std::uint16_t s, std::uint16_t v) {
  return s > v ? static_cast<std::uint16_t>(s - v) : 0;
}
// The product is formed in 32 bits and wraps there, like the vector lanes.
inline std::uint32_t Gain(std::uint32_t s, std::uint32_t gain, std::uint32_t limit) {
  const std::uint32_t scaled = (s * gain) >> 12;
  return scaled < limit ? scaled : limit;
}
inline std::uint8_t Depth16To8(std::uint16_t s, std::uint32_t shift) {
  return static_cast<std::uint8_t>(s >> shift);
}
// Product in 32-bit two's complement (wrapping like the vector lanes), arithmetic shift.
inline std::int32_t Unsharp(std::int32_t o, std::int32_t b, std::int32_t amount, std::int32_t threshold,
                            std::int32_t maxv) {
  const std::int32_t d = o - b;
  const std::int32_t ad = d < 0 ? -d : d;
  std::int32_t t = o;
  if (ad > threshold) {
    const auto prod = static_cast<std::int32_t>(static_cast<std::uint32_t>(amount) * static_cast<std::uint32_t>(d));
    t = static_cast<std::int32_t>(static_cast<std::uint32_t>(o) + static_cast<std::uint32_t>(prod >> 7));
  }
  return t < 0 ? 0 : (t > maxv ? maxv : t);
}
inline std::uint16_t Clamp16(std::uint16_t s, std::uint16_t maxv) { return s < maxv ? s : maxv; }

}  // namespace vondra::kernels::rules
