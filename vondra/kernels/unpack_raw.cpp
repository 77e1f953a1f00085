// Unpackers of RAW10PACK and RAW12PACK: scalar rules and Highway forms.
#include "kernels/unpack_raw.h"

#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/unpack_raw.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#ifndef VONDRA_KERNELS_UNPACK_RULES
#define VONDRA_KERNELS_UNPACK_RULES
namespace vondra::kernels::unpack {

inline void StoreSample(std::uint8_t* buffer, std::size_t index, std::uint16_t v) {
  std::memcpy(buffer + 2 * index, &v, 2);  // host (little-endian) order, any alignment
}

// Moves the trailer from behind the packed data to behind the unpacked samples.
inline void MoveTrailer(std::uint8_t* buffer, std::size_t packedSize, std::size_t pixels, std::uint32_t trailer) {
  if (trailer == 0) return;
  const std::size_t from = (packedSize + 15) / 16 * 16;
  std::memmove(buffer + pixels * 2, buffer + from, trailer);
}

// Decodes group g of 4 pixels; `avail` bytes of it lie inside the packed data.
inline void Group10(std::uint8_t* buffer, std::size_t g, std::size_t count, std::size_t avail) {
  std::uint8_t b[5] = {0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < avail; ++i) b[i] = buffer[5 * g + i];
  const std::uint64_t v = (std::uint64_t{b[0]} << 32) | (std::uint64_t{b[1]} << 24) | (std::uint64_t{b[2]} << 16) |
                          (std::uint64_t{b[3]} << 8) | b[4];
  const std::uint16_t px[4] = {static_cast<std::uint16_t>(v & 0x3FF), static_cast<std::uint16_t>((v >> 10) & 0x3FF),
                               static_cast<std::uint16_t>((v >> 20) & 0x3FF), static_cast<std::uint16_t>(v >> 30)};
  for (std::size_t i = count; i-- > 0;) StoreSample(buffer, 4 * g + i, px[i]);
}

inline void Pair12(std::uint8_t* buffer, std::size_t k, std::size_t count, std::size_t avail) {
  std::uint8_t b[3] = {0, 0, 0};
  for (std::size_t i = 0; i < avail; ++i) b[i] = buffer[3 * k + i];
  const std::uint16_t p0 = static_cast<std::uint16_t>(b[0] | (b[1] & 0x0F) << 8);
  const std::uint16_t p1 = static_cast<std::uint16_t>(b[2] << 4 | b[1] >> 4);
  if (count > 1) StoreSample(buffer, 2 * k + 1, p1);
  StoreSample(buffer, 2 * k, p0);
}

// The incomplete last group (n not a multiple of the group size); it is decoded first,
// being the highest in the buffer.
inline void Tail10(std::uint8_t* buffer, std::size_t pixels) {
  const std::size_t groups = pixels / 4;
  const std::size_t rest = pixels % 4;
  if (rest != 0) Group10(buffer, groups, rest, pixels * 5 / 4 - groups * 5);
}
inline void Tail12(std::uint8_t* buffer, std::size_t pixels) {
  if (pixels % 2 != 0) Pair12(buffer, pixels / 2, 1, pixels * 3 / 2 - (pixels / 2) * 3);
}

}  // namespace vondra::kernels::unpack
#endif

HWY_BEFORE_NAMESPACE();
namespace vondra::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Blocks of 8 pixels through one 128-bit shuffle. A block's 16-byte load may run past
// its own packed bytes into bytes already unpacked above it; those lanes are unused.
// Blocks are taken from the top down, and only while the load stays inside the 2n
// bytes of the unpacked image.
void Unpack10Vec(std::uint8_t* buffer, std::uint32_t trailer, std::uint32_t width, std::uint32_t height) {
  const std::size_t pixels = std::size_t{width} * height;
  unpack::MoveTrailer(buffer, PackedSizeRaw10(width, height), pixels, trailer);
  unpack::Tail10(buffer, pixels);
  std::size_t groups = pixels / 4;
#if HWY_TARGET != HWY_SCALAR
  const hn::Full128<std::uint8_t> d8;
  const hn::Full128<std::uint16_t> d16;
  alignas(16) static constexpr std::uint8_t kShuffle[16] = {4, 3, 3, 2, 2, 1, 1, 0, 9, 8, 8, 7, 7, 6, 6, 5};
  // Lanes shift right by 0, 2, 4, 6: the high half of a product with 2^(16 - shift),
  // the first lane of each group unshifted (a variable 16-bit shift is not on every target).
  alignas(16) static constexpr std::uint16_t kScale[8] = {0, 1 << 14, 1 << 12, 1 << 10, 0, 1 << 14, 1 << 12, 1 << 10};
  alignas(16) static constexpr std::uint16_t kUnshifted[8] = {0xFFFF, 0, 0, 0, 0xFFFF, 0, 0, 0};
  const auto shuffle = hn::Load(d8, kShuffle);
  const auto scale = hn::Load(d16, kScale);
  const auto unshifted = hn::MaskFromVec(hn::Load(d16, kUnshifted));
  const auto mask = hn::Set(d16, 0x3FF);
  // Whole groups above the last full block stay scalar.
  std::size_t blocks = groups / 2;
  while (blocks > 0 && 10 * (blocks - 1) + 16 > pixels * 2) --blocks;
  for (std::size_t g = groups; g > 2 * blocks;) {
    --g;
    unpack::Group10(buffer, g, 4, 5);
  }
  for (std::size_t blk = blocks; blk-- > 0;) {
    const auto raw = hn::LoadU(d8, buffer + 10 * blk);
    const auto words = hn::BitCast(d16, hn::TableLookupBytes(raw, shuffle));
    const auto shifted = hn::IfThenElse(unshifted, words, hn::MulHigh(words, scale));
    hn::StoreU(hn::And(shifted, mask), d16, reinterpret_cast<std::uint16_t*>(buffer + 16 * blk));
  }
  groups = 0;
#endif
  for (std::size_t g = groups; g-- > 0;) unpack::Group10(buffer, g, 4, 5);
}

void Unpack12Vec(std::uint8_t* buffer, std::uint32_t trailer, std::uint32_t width, std::uint32_t height) {
  const std::size_t pixels = std::size_t{width} * height;
  unpack::MoveTrailer(buffer, PackedSizeRaw12(width, height), pixels, trailer);
  unpack::Tail12(buffer, pixels);
  std::size_t pairs = pixels / 2;
#if HWY_TARGET != HWY_SCALAR
  const hn::Full128<std::uint8_t> d8;
  const hn::Full128<std::uint16_t> d16;
  alignas(16) static constexpr std::uint8_t kShuffle[16] = {0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11};
  const auto shuffle = hn::Load(d8, kShuffle);
  const auto low12 = hn::Set(d16, 0x0FFF);
  std::size_t blocks = pairs / 4;
  while (blocks > 0 && 12 * (blocks - 1) + 16 > pixels * 2) --blocks;
  for (std::size_t k = pairs; k > 4 * blocks;) {
    --k;
    unpack::Pair12(buffer, k, 2, 3);
  }
  for (std::size_t blk = blocks; blk-- > 0;) {
    const auto raw = hn::LoadU(d8, buffer + 12 * blk);
    const auto words = hn::BitCast(d16, hn::TableLookupBytes(raw, shuffle));
    const auto result = hn::OddEven(hn::ShiftRight<4>(words), hn::And(words, low12));
    hn::StoreU(result, d16, reinterpret_cast<std::uint16_t*>(buffer + 16 * blk));
  }
  pairs = 0;
#endif
  for (std::size_t k = pairs; k-- > 0;) unpack::Pair12(buffer, k, 2, 3);
}

}  // namespace HWY_NAMESPACE
}  // namespace vondra::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vondra::kernels {

HWY_EXPORT(Unpack10Vec);
HWY_EXPORT(Unpack12Vec);

namespace scalar {
void UnpackRaw10Pack(std::uint8_t* buffer, std::uint32_t trailerLength, std::uint32_t width, std::uint32_t height) {
  const std::size_t pixels = std::size_t{width} * height;
  unpack::MoveTrailer(buffer, PackedSizeRaw10(width, height), pixels, trailerLength);
  unpack::Tail10(buffer, pixels);
  for (std::size_t g = pixels / 4; g-- > 0;) unpack::Group10(buffer, g, 4, 5);
}

void UnpackRaw12Pack(std::uint8_t* buffer, std::uint32_t trailerLength, std::uint32_t width, std::uint32_t height) {
  const std::size_t pixels = std::size_t{width} * height;
  unpack::MoveTrailer(buffer, PackedSizeRaw12(width, height), pixels, trailerLength);
  unpack::Tail12(buffer, pixels);
  for (std::size_t k = pixels / 2; k-- > 0;) unpack::Pair12(buffer, k, 2, 3);
}
}  // namespace scalar

void UnpackRaw10Pack(std::uint8_t* buffer, std::uint32_t trailerLength, std::uint32_t width, std::uint32_t height,
                     bool useSimd) {
  if (buffer == nullptr) return;
  if (!useSimd) return scalar::UnpackRaw10Pack(buffer, trailerLength, width, height);
  HWY_DYNAMIC_DISPATCH(Unpack10Vec)(buffer, trailerLength, width, height);
}

void UnpackRaw12Pack(std::uint8_t* buffer, std::uint32_t trailerLength, std::uint32_t width, std::uint32_t height,
                     bool useSimd) {
  if (buffer == nullptr) return;
  if (!useSimd) return scalar::UnpackRaw12Pack(buffer, trailerLength, width, height);
  HWY_DYNAMIC_DISPATCH(Unpack12Vec)(buffer, trailerLength, width, height);
}

}  // namespace vondra::kernels
#endif  // HWY_ONCE
