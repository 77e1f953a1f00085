// Small packed images for the kernel and command tests, built pixel by pixel with rows
// counted from the top, and readers of single pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/packed_dib.h"

namespace kerneltest {

using lumavist::image::PackedDib;
using Rgb = std::array<std::uint8_t, 3>;  // red, green, blue

// Palette image of 1, 4 or 8 bits; `palette` entries (red, green, blue) fill the start of
// the palette (the rest stays 0); `indices` row by row from the top. Rows are stored bottom-up.
PackedDib PaletteImage(std::int32_t w, std::int32_t h, std::uint16_t bits, const std::vector<Rgb>& palette,
                       const std::vector<std::uint32_t>& indices);
// 8 bits with the identity grey palette.
PackedDib GreyImage(std::int32_t w, std::int32_t h, const std::vector<std::uint8_t>& values);
// 24 or 32 bits.
PackedDib ColourImage(std::int32_t w, std::int32_t h, std::uint16_t bits, const std::vector<Rgb>& pixels);
// One grey sample of 9 to 16 bits.
PackedDib DeepGreyImage(std::int32_t w, std::int32_t h, std::uint16_t bits, const std::vector<std::uint16_t>& values);
// Three 16-bit samples (red, green, blue given; stored blue first).
PackedDib DeepColourImage(std::int32_t w, std::int32_t h, std::uint16_t bits,
                          const std::vector<std::array<std::uint16_t, 3>>& pixels);

std::uint32_t IndexAt(const PackedDib& image, std::int32_t x, std::int32_t y);
// Red, green, blue of a pixel (through the palette for palette images).
Rgb ColourAt(const PackedDib& image, std::int32_t x, std::int32_t y);
// Sample `c` (0 blue, 1 green, 2 red; 0 for grey) of a deep image.
std::uint16_t SampleAt(const PackedDib& image, std::int32_t x, std::int32_t y, int c = 0);
// The raw bytes of pixel (x, y) for byte-sized pixels; the index otherwise.
std::vector<std::uint8_t> PixelBytes(const PackedDib& image, std::int32_t x, std::int32_t y);
std::vector<std::uint8_t> BlockBytes(const PackedDib& image);

// An image of the bit count whose pixels differ from each other as far as the depth allows
// (pixel k: index k mod 2^bits, or byte values derived from k).
PackedDib NumberedImage(std::int32_t w, std::int32_t h, std::uint16_t bits);

}  // namespace kerneltest
