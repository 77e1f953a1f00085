// WebP through libwebp: lossless unless the option asks for lossy; colour only (a grey
// picture is stored as colour and reads back as grey when its channels agree).
#include <cstdint>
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

namespace {

// The encoder's output goes to the file as it is made, not into a memory copy of the file.
int WriteToFile(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  auto* out = static_cast<OutputFile*>(picture->custom_ptr);
  return size == 0 || out->Write(data, size) ? 1 : 0;
}

// A picture handed to the encoder, freed with it.
class EncoderPicture {
 public:
  EncoderPicture() { ok_ = WebPPictureInit(&picture_) != 0; }
  ~EncoderPicture() { WebPPictureFree(&picture_); }
  EncoderPicture(const EncoderPicture&) = delete;
  EncoderPicture& operator=(const EncoderPicture&) = delete;
  bool Ok() const { return ok_; }
  WebPPicture& Get() { return picture_; }

 private:
  WebPPicture picture_;
  bool ok_ = false;
};

// Opaque ARGB words from a red-first or grey raster row, as the encoder's own import packs them.
void PackArgbRow(const std::uint8_t* src, std::uint32_t width, std::uint32_t channels, std::uint32_t* dst) {
  for (std::uint32_t x = 0; x < width; ++x) {
    const std::uint32_t r = channels == 1 ? src[x] : src[x * 3];
    const std::uint32_t g = channels == 1 ? src[x] : src[x * 3 + 1];
    const std::uint32_t b = channels == 1 ? src[x] : src[x * 3 + 2];
    dst[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
}

}  // namespace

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
  // The settings of libwebp's one-call encoders (the default preset; quality 70 for
  // lossless), so the files are theirs byte for byte.
  WebPConfig config;
  EncoderPicture encoder;
  if (!encoder.Ok() || !WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, lossy ? static_cast<float>(quality) : 70.f)) {
    failure.text = "The WebP file could not be written.";
    return false;
  }
  config.lossless = lossy ? 0 : 1;
  WebPPicture& pic = encoder.Get();
  pic.use_argb = lossy ? 0 : 1;
  pic.width = static_cast<int>(width);
  pic.height = static_cast<int>(height);
  pic.writer = WriteToFile;
  pic.custom_ptr = &out;
  bool imported = false;
  if (picture.RowLayout() == DibPicture::Layout::Bgr24) {
    // Blue-first rows as stored: top row first, the stride running backwards through the block.
    imported = WebPPictureImportBGR(&pic, picture.StoredRow(0), -static_cast<int>(picture.Stride())) != 0;
  } else {
    // Other rows go one at a time into the encoder's opaque ARGB picture (a lossy encode
    // converts it as it would have converted the rows).
    pic.use_argb = 1;
    imported = WebPPictureAlloc(&pic) != 0;
    std::vector<std::uint8_t> scratch(picture.RowBytes());
    for (std::uint32_t y = 0; imported && y < height; ++y)
      PackArgbRow(picture.RasterRow(y, scratch.data()), width, picture.Channels(),
                  pic.argb + std::size_t{y} * static_cast<std::size_t>(pic.argb_stride));
  }
  if (!imported || !WebPEncode(&config, &pic)) {
    failure.text = "The WebP file could not be written.";
    return false;
  }
  return true;
}

}  // namespace quessel
