/*
 * Builds the status text for one pixel of a packed bitmap: position, colour and a weighted grey.
 * The block is checked against its own header first, then the pixel is read as 16-bit samples,
 * direct bytes or a palette index. An image that fails the checks, a point outside it or an
 * unhandled depth gives an empty string.
 */
#include "view/pixel_readout.h"

#include <cstdio>

namespace lumavist::view {

namespace {

std::string Clipped(const char* text) {
  std::string s(text);
  if (s.size() > kPixelReadoutMax) s.resize(kPixelReadoutMax);
  return s;
}

}  // namespace

std::string PixelReadoutText(const image::PackedDib& image, std::int32_t x, std::int32_t y, const std::string& greyLabel) {
  // The size test must come before the header is read.
  if (!image || image.size() < image::kInfoHeaderSize) return {};
  const image::BitmapInfoHeader h = image.Header();
  const std::optional<std::uint64_t> area = image::PixelAreaBytes(h);
  const std::uint64_t offset = image::kInfoHeaderSize + image::PaletteBytes(h.biBitCount);
  // A known layout with positive sizes (rows stored bottom-up) that the block holds.
  if (!area || offset + *area > image.size()) return {};
  if (x < 0 || y < 0 || x >= h.biWidth || y >= h.biHeight) return {};
  // Row 0 is stored last: with height 100, y = 0 reads row 99.
  const std::int32_t row = h.biHeight - 1 - y;
  const std::uint8_t* line = image.Pixels() + static_cast<std::size_t>(row) * image.Stride();
  char text[512];
  const std::uint32_t bits = h.biBitCount;
  if (image::StorageBitsPerPixel(bits) == 48) {
    const std::uint8_t* p = line + 6 * static_cast<std::size_t>(x);
    // Samples are little-endian, in the order blue, green, red.
    const auto sample = [p](int i) { return static_cast<unsigned short>(p[2 * i] | (p[2 * i + 1] << 8)); };
    const unsigned short b = sample(0), g = sample(1), r = sample(2);
    const auto grey = static_cast<unsigned short>(0.587 * g + 0.299 * r + 0.114 * b);
    std::snprintf(text, sizeof text, "XY: %d, %d; RGB: %hu, %hu, %hu; %s: %hu", x, y, r, g, b, greyLabel.c_str(), grey);
    return Clipped(text);
  }
  const std::uint8_t* bgr = nullptr;
  if (bits == 24 || bits == 32) {
    bgr = line + static_cast<std::size_t>(x) * bits / 8;
  } else if (bits == 1 || bits == 4 || bits == 8) {
    // The leftmost pixel sits in the most significant bits of its byte.
    const std::size_t bit = static_cast<std::size_t>(x) * bits;
    // At 4 bits, x = 3 gives bit 12: byte 1, shift 0, the low half.
    const std::uint32_t index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    bgr = image.Palette() + 4 * index;
  } else {
    return {};
  }
  const unsigned char b = bgr[0], g = bgr[1], r = bgr[2];
  // The cast drops the fraction: pure red, 255, gives 76.245 and shows 76.
  const auto grey = static_cast<unsigned char>(0.587 * g + 0.299 * r + 0.114 * b);
  std::snprintf(text, sizeof text, "XY: %d, %d; RGB: %hhu, %hhu, %hhu; %s: %hhu", x, y, r, g, b, greyLabel.c_str(),
                grey);
  return Clipped(text);
}

}  // namespace lumavist::view
