// The depth classes the image commands decide on, from a packed image's bit count and palette.
#pragma once

#include <cstdint>

#include "image/packed_dib.h"

namespace lumavist::processing {

// Three 16-bit samples per pixel: 30, 33, 36, 42 and 48.
constexpr bool IsDeepColourBits(std::uint32_t bits) {
  return bits == 30 || bits == 33 || bits == 36 || bits == 42 || bits == 48;
}
constexpr bool IsPaletteBits(std::uint32_t bits) { return bits == 1 || bits == 4 || bits == 8; }
// One grey sample of 9 to 16 bits.
constexpr bool IsDeepGreyBits(std::uint32_t bits) { return bits >= 9 && bits <= 16; }
// Significant bits of one sample: the bit count for grey, a third of it for deep colour, 8 otherwise.
constexpr std::uint32_t SampleBits(std::uint32_t bits) {
  return IsDeepGreyBits(bits) ? bits : IsDeepColourBits(bits) ? bits / 3 : 8;
}

// 8 bits with the identity grey palette (entry i is red = green = blue = i).
bool IsGreyPalette(const image::PackedDib& image);
// 24, 32 and deep colour, or a palette image with an entry whose red, green and blue differ.
bool DibIsColor(const image::PackedDib& image);

}  // namespace lumavist::processing
