// WebP through libwebp: lossless unless the option asks for lossy; colour only (a grey
// picture is stored as colour and reads back as grey when its channels agree).
#include <cstring>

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

bool WriteWebp(const Raster& r, bool lossy, int quality, std::vector<std::uint8_t>& out, Failure& failure) {
  if (r.bits != 8) {
    failure.text = "WebP files hold 8 bits per colour.";
    return false;
  }
  if (r.width > WEBP_MAX_DIMENSION || r.height > WEBP_MAX_DIMENSION) {
    failure.text = "The picture is too large for a WebP file.";
    return false;
  }
  std::vector<std::uint8_t> expanded;
  const std::uint8_t* rgb = r.data.data();
  if (r.channels == 1) {
    expanded.resize(r.data.size() * 3);
    for (std::size_t i = 0; i < r.data.size(); ++i) expanded[i * 3] = expanded[i * 3 + 1] = expanded[i * 3 + 2] = r.data[i];
    rgb = expanded.data();
  }
  const int stride = static_cast<int>(r.width * 3);
  std::uint8_t* encoded = nullptr;
  const std::size_t size =
      lossy ? WebPEncodeRGB(rgb, static_cast<int>(r.width), static_cast<int>(r.height), stride,
                            static_cast<float>(quality), &encoded)
            : WebPEncodeLosslessRGB(rgb, static_cast<int>(r.width), static_cast<int>(r.height), stride, &encoded);
  if (size == 0 || !encoded) {
    WebPFree(encoded);
    failure.text = "The WebP file could not be written.";
    return false;
  }
  out.assign(encoded, encoded + size);
  WebPFree(encoded);
  return true;
}

}  // namespace quessel
