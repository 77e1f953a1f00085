/*
 * Gives the writers one common view of two sources, a block led by its own header and a packed
 * grey image. The samples are not copied, so the source memory must outlive the view.
 */
#include "saving/raw_image.h"

#include <cstring>

namespace lumavist::saving {

std::optional<RawImageView> ViewRawBlock(const std::uint8_t* block, std::size_t size) {
  if (!block || size < image::kInfoHeaderSize) return std::nullopt;
  image::BitmapInfoHeader h;
  // Copied rather than cast, because the block need not be aligned for the header type.
  std::memcpy(&h, block, sizeof h);
  if (h.biSize != image::kInfoHeaderSize || h.biWidth <= 0 || h.biHeight <= 0 || h.biBitCount < 1 ||
      h.biBitCount > 16) {
    return std::nullopt;
  }
  RawImageView v;
  v.width = h.biWidth;
  v.height = h.biHeight;
  v.bitCount = h.biBitCount;
  v.code = h.biCompression;
  v.stride = static_cast<std::size_t>(h.biWidth) * v.SampleBytes();
  const std::uint64_t need = static_cast<std::uint64_t>(v.stride) * static_cast<std::uint64_t>(h.biHeight);
  // The size is at least one header here, so the subtraction cannot wrap. A 12-bit block of 3 x 2
  // needs 6 * 2 = 12 bytes.
  if (need > size - image::kInfoHeaderSize) return std::nullopt;
  v.samples = block + image::kInfoHeaderSize;
  return v;
}

std::optional<RawImageView> ViewGreyDib(const image::PackedDib& dib, std::uint32_t code) {
  if (!image::IsValidPackedDib(dib)) return std::nullopt;
  const image::BitmapInfoHeader h = dib.Header();
  if (h.biBitCount != 8 && (h.biBitCount < 9 || h.biBitCount > 16)) return std::nullopt;
  RawImageView v;
  v.width = h.biWidth;
  v.height = h.biHeight;
  v.bitCount = h.biBitCount;
  v.code = code;
  v.samples = dib.Pixels();
  v.stride = dib.Stride();
  return v;
}

}  // namespace lumavist::saving
