// Thumbnails: one decoded image scaled into the large and the small square box as 24-bit
// bottom-up blocks. 24-bit sources shrink by area averaging (fine detail of large pictures
// survives); other depths are sampled nearest-neighbour, deep colour through its 24-bit copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/packed_dib.h"

namespace lumavist::browse {

// 24-bit BGR pixels, rows bottom-up, each padded with zeros to a multiple of 4 bytes.
struct Thumb {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> bits;
  bool empty() const { return bits.empty(); }
  static std::size_t Stride(std::int32_t width) { return (static_cast<std::size_t>(width) * 24 + 31) / 32 * 4; }
};

// Both thumbnails of one file and the facts of its image.
struct ThumbSet {
  Thumb large;
  Thumb small;
  std::int32_t imageWidth = 0;
  std::int32_t imageHeight = 0;
  std::int32_t bitCount = 0;
  std::uint16_t greyFlag = 0;  // 2 for an 8-bit image with the identity grey palette
  bool damaged = false;        // the file was listed but could not be read
};

struct Size2 {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const Size2&) const = default;
};

// The size an image of w x h gets in a box of side `box`: kept when it fits (never enlarged),
// else fitted keeping its aspect ratio, truncating; each side at least 1.
Size2 ThumbTargetSize(std::int32_t w, std::int32_t h, std::int32_t box);

// Scales 24-bit rows (bottom-up, `srcStride` bytes each) of sw x sh into `dst` (tw x th,
// padded rows): bilinear when the target is not smaller in both directions, else area
// averaging.
void ResampleDib24(std::uint8_t* dst, std::int32_t tw, std::int32_t th, const std::uint8_t* src, std::int32_t sw,
                   std::int32_t sh, std::size_t srcStride);

// The thumbnail of `image` in a square box of side `box`; empty when the image is not valid.
Thumb MakeThumbnail(const image::PackedDib& image, std::int32_t box);

// Both thumbnails of a decoded image (one decode serves both sizes); a null image gives a
// damaged set without thumbnails.
ThumbSet MakeThumbSet(const image::PackedDib& image, std::int32_t largeBox, std::int32_t smallBox);

// 8 bits per pixel with palette entry i equal to (i, i, i).
bool HasGreyPalette(const image::PackedDib& image);

}  // namespace lumavist::browse
