// WebP through libwebp: lossless unless the option asks for lossy; colour only (a grey
// picture is stored as colour and reads back as grey when its channels agree).
#include <cstring>
#include <vector>

#include <webp/decode.h>
#include <webp/encode.h>

#include "raster.h"

namespace quessel {

bool ReadWebp(const std::uint8_t* bytes, std::size_t size, Loaded& out, Failure& failure) {
  int w = 0, h = 0;
  if (!WebPGetInfo(bytes, size, &w, &h) || w <= 0 || h <= 0) {
    failure.text = "The WebP file is damaged.";
    return false;
  }
  Raster rgb;
  if (!AllocateRaster(rgb, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 3, 8, failure)) return false;
  if (!WebPDecodeRGBInto(bytes, size, rgb.data.data(), rgb.data.size(), static_cast<int>(rgb.RowBytes()))) {
    failure.text = "The WebP file is damaged.";
    return false;
  }
  bool grey = true;
  for (std::size_t i = 0; grey && i < rgb.data.size(); i += 3) {
    grey = rgb.data[i] == rgb.data[i + 1] && rgb.data[i] == rgb.data[i + 2];
  }
  if (!grey) {
    out.raster = std::move(rgb);
    return true;
  }
  Raster& r = out.raster;
  if (!AllocateRaster(r, rgb.width, rgb.height, 1, 8, failure)) return false;
  for (std::size_t i = 0; i < r.data.size(); ++i) r.data[i] = rgb.data[i * 3];
  return true;
}

bool WriteWebp(const DibPicture& picture, bool lossy, int quality, OutputFile& out, Failure& failure) {
  if (picture.Bits() != 8) {
    failure.text = "WebP files hold 8 bits per colour.";
    return false;
  }
  const std::uint32_t width = picture.Width(), height = picture.Height();
  if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
    failure.text = "The picture is too large for a WebP file.";
    return false;
  }
  // The encoder takes the whole picture: blue-first rows as stored (top row first, the
  // stride running backwards through the block), anything else as red-first rows.
  const auto w = static_cast<int>(width), h = static_cast<int>(height);
  std::uint8_t* encoded = nullptr;
  std::size_t size = 0;
  if (picture.RowLayout() == DibPicture::Layout::Bgr24) {
    const std::uint8_t* top = picture.StoredRow(0);
    const int stride = -static_cast<int>(picture.Stride());
    size = lossy ? WebPEncodeBGR(top, w, h, stride, static_cast<float>(quality), &encoded)
                 : WebPEncodeLosslessBGR(top, w, h, stride, &encoded);
  } else {
    std::vector<std::uint8_t> rgb(std::size_t{width} * 3 * height);
    std::vector<std::uint8_t> scratch(picture.RowBytes());
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* src = picture.RasterRow(y, scratch.data());
      std::uint8_t* dst = rgb.data() + std::size_t{width} * 3 * y;
      if (picture.Channels() == 1) {
        for (std::uint32_t x = 0; x < width; ++x) dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = src[x];
      } else {
        std::memcpy(dst, src, std::size_t{width} * 3);
      }
    }
    const int stride = w * 3;
    size = lossy ? WebPEncodeRGB(rgb.data(), w, h, stride, static_cast<float>(quality), &encoded)
                 : WebPEncodeLosslessRGB(rgb.data(), w, h, stride, &encoded);
  }
  if (size == 0 || !encoded) {
    WebPFree(encoded);
    failure.text = "The WebP file could not be written.";
    return false;
  }
  const bool written = out.Write(encoded, size);
  WebPFree(encoded);
  return written;
}

}  // namespace quessel
