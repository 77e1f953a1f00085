#include "saving/raw_block.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "saving/raw_image.h"

namespace lumavist::saving {

namespace {

bool IsBayerCode(std::uint32_t code) {
  char c[4];
  std::memcpy(c, &code, 4);
  const std::string_view s(c, 4);
  return s == "RGGB" || s == "GRBG" || s == "GBRG" || s == "BGGR";
}

}  // namespace

std::uint32_t BottomUpBayerCode(std::uint32_t topCode, std::int32_t height) {
  if (!IsBayerCode(topCode) || height % 2 != 0) return topCode;
  // Bytes c0 c1 / c2 c3 become c2 c3 / c0 c1.
  return (topCode >> 16) | (topCode << 16);
}

image::PackedDib RawBlockFromGrab(const image::PackedDib& grab, std::uint32_t topCode, std::uint32_t significantBits) {
  if (!grab || grab.size() < image::kInfoHeaderSize) return {};
  const image::BitmapInfoHeader h = grab.Header();
  // INT32_MIN has no magnitude: refused before std::abs.
  if (h.biCompression != 0 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN ||
      (h.biBitCount != 8 && h.biBitCount != 16))
    return {};
  const std::uint32_t sampleBits = h.biBitCount;
  const std::uint32_t bits = significantBits == 0 ? sampleBits : significantBits;
  if (bits < 8 || bits > sampleBits || (sampleBits == 16 && bits < 9)) return {};
  const std::int32_t height = std::abs(h.biHeight);
  const std::size_t sampleBytes = sampleBits / 8;
  const std::size_t used = static_cast<std::size_t>(h.biWidth) * sampleBytes;
  const std::size_t stride = ((used + 3) / 4) * 4;
  if (grab.size() - image::kInfoHeaderSize < stride * static_cast<std::size_t>(height)) return {};
  image::PackedDib block = image::PackedDib::Allocate(image::kInfoHeaderSize + used * static_cast<std::size_t>(height));
  if (!block) return {};
  image::BitmapInfoHeader out = h;
  // The block's own header, whatever size field the grab carried: the writers read only
  // 40-byte headers.
  out.biSize = image::kInfoHeaderSize;
  out.biHeight = height;
  out.biBitCount = static_cast<std::uint16_t>(bits);
  out.biCompression = BottomUpBayerCode(topCode == 0 ? kMonoCode : topCode, height);
  out.biSizeImage = static_cast<std::uint32_t>(used * static_cast<std::size_t>(height));
  out.biClrUsed = out.biClrImportant = 0;
  block.SetHeader(out);
  // A top-down grab (negative height) is turned bottom-up as the block wants.
  const std::uint8_t* src = grab.data() + image::kInfoHeaderSize;
  std::uint8_t* dst = block.data() + image::kInfoHeaderSize;
  for (std::int32_t y = 0; y < height; ++y) {
    const std::int32_t from = h.biHeight > 0 ? y : height - 1 - y;
    std::memcpy(dst + used * static_cast<std::size_t>(y), src + stride * static_cast<std::size_t>(from), used);
  }
  return block;
}

}  // namespace lumavist::saving
