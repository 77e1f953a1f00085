// A raw sensor image as the writers see it: one 8-bit or 16-bit sample per pixel, rows
// bottom-up (the first row in memory is the picture's bottom row), and the Bayer code of
// the mosaic: a FourCC naming, row-major, the 2 x 2 tile that starts the first row in
// memory, or kMonoCode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "image/packed_dib.h"

namespace lumavist::saving {

inline constexpr std::uint32_t kMonoCode = 0x59595959;  // "YYYY"

struct RawImageView {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t bitCount = 0;  // significant bits per sample: 8, or 9 to 16 in 16-bit samples
  std::uint32_t code = kMonoCode;
  const std::uint8_t* samples = nullptr;
  std::size_t stride = 0;  // bytes from one row to the next

  std::size_t SampleBytes() const { return bitCount > 8 ? 2 : 1; }
  const std::uint8_t* Row(std::int32_t y) const { return samples + static_cast<std::size_t>(y) * stride; }
};

// A raw image block: the 40-byte header (biBitCount 1 to 16, biCompression the Bayer
// code) directly followed by rows without fill bytes. Nullopt when the block is shorter
// than its header says or the header is not one of a raw image.
std::optional<RawImageView> ViewRawBlock(const std::uint8_t* block, std::size_t size);
// A single-channel packed image (8-bit grey or 9 to 16 bits) seen as a raw image of `code`.
std::optional<RawImageView> ViewGreyDib(const image::PackedDib& dib, std::uint32_t code);

}  // namespace lumavist::saving
