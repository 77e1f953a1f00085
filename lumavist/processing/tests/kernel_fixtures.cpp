/*
 * Builds small in-memory bitmaps from literal pixel lists and reads single pixels back, so tests
 * can state images and expectations in top-down order. Each builder starts from Blank and finds
 * its rows through RowOf, as the pixel readers do, which keeps the bottom-up storage out of the
 * tests. SetIndex and IndexAt are a matching pair for pixels smaller than a byte and must agree on
 * the bit order. Input lists are indexed unchecked at y * w + x, so they need at least w * h
 * entries.
 */
#include "kernel_fixtures.h"

#include <cstdlib>
#include <cstring>

namespace kerneltest {
namespace {

using lumavist::image::BitmapInfoHeader;

// The two resolutions differ, so a swap of the horizontal and vertical values shows up in a
// comparison.
PackedDib Blank(std::int32_t w, std::int32_t h, std::uint16_t bits) {
  BitmapInfoHeader hd;
  hd.biWidth = w;
  hd.biHeight = h;  // bottom-up rows
  hd.biBitCount = bits;
  hd.biXPelsPerMeter = 1000;
  hd.biYPelsPerMeter = 2000;
  return lumavist::image::NewPackedDib(hd);
}

// Turns a row counted from the top into its stored address. With biHeight 3, y 0 is stored row 2;
// with biHeight -3 the rows already run downwards and y 0 is stored row 0.
std::uint8_t* RowOf(PackedDib& image, std::int32_t y) {
  const BitmapInfoHeader h = image.Header();
  const std::int32_t height = std::abs(h.biHeight);
  return image.Pixels() + image.Stride() * static_cast<std::size_t>(h.biHeight > 0 ? height - 1 - y : y);
}
const std::uint8_t* RowOf(const PackedDib& image, std::int32_t y) {
  // The cast only reaches the overload above, which reads the header and computes an address; the
  // caller still gets a const pointer.
  return RowOf(const_cast<PackedDib&>(image), y);
}

void SetIndex(std::uint8_t* row, std::uint32_t bits, std::int32_t x, std::uint32_t v) {
  const std::uint32_t perByte = 8 / bits;
  // The leftmost pixel sits in the highest bits: at 4 bits x 0 shifts by 4 and x 1 by 0; at 1 bit
  // x 0 shifts by 7.
  const std::uint32_t shift = 8 - bits * (static_cast<std::uint32_t>(x) % perByte + 1);
  std::uint8_t& b = row[static_cast<std::uint32_t>(x) / perByte];
  // Clears the pixel's old bits and keeps its neighbours. v is not masked, so it must be below
  // 2^bits or it spills into the pixel to the left.
  b = static_cast<std::uint8_t>((b & ~(((1u << bits) - 1) << shift)) | (v << shift));
}

}  // namespace

PackedDib PaletteImage(std::int32_t w, std::int32_t h, std::uint16_t bits, const std::vector<Rgb>& palette,
                       const std::vector<std::uint32_t>& indices) {
  PackedDib image = Blank(w, h, bits);
  // Clearing first makes unlisted entries black and leaves the fourth byte of every entry 0.
  std::memset(image.Palette(), 0, lumavist::image::PaletteBytes(bits));
  for (std::size_t i = 0; i < palette.size(); ++i) {
    image.Palette()[4 * i] = palette[i][2];
    image.Palette()[4 * i + 1] = palette[i][1];
    image.Palette()[4 * i + 2] = palette[i][0];
  }
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) SetIndex(RowOf(image, y), bits, x, indices[static_cast<std::size_t>(y * w + x)]);
  return image;
}

PackedDib GreyImage(std::int32_t w, std::int32_t h, const std::vector<std::uint8_t>& values) {
  PackedDib image = Blank(w, h, 8);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) RowOf(image, y)[x] = values[static_cast<std::size_t>(y * w + x)];
  return image;
}

PackedDib ColourImage(std::int32_t w, std::int32_t h, std::uint16_t bits, const std::vector<Rgb>& pixels) {
  PackedDib image = Blank(w, h, bits);
  const std::size_t n = bits / 8;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const Rgb& p = pixels[static_cast<std::size_t>(y * w + x)];
      std::uint8_t* d = RowOf(image, y) + n * static_cast<std::size_t>(x);
      d[0] = p[2], d[1] = p[1], d[2] = p[0];
      if (n == 4) d[3] = 0x5A;  // the fourth byte is not a colour: kernels must leave it
    }
  return image;
}

PackedDib DeepGreyImage(std::int32_t w, std::int32_t h, std::uint16_t bits, const std::vector<std::uint16_t>& values) {
  PackedDib image = Blank(w, h, bits);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint16_t v = values[static_cast<std::size_t>(y * w + x)];
      // A sample takes two bytes whatever the bit count, in the machine's own byte order, which
      // SampleAt reads back the same way.
      std::memcpy(RowOf(image, y) + 2 * static_cast<std::size_t>(x), &v, 2);
    }
  return image;
}

PackedDib DeepColourImage(std::int32_t w, std::int32_t h, std::uint16_t bits,
                          const std::vector<std::array<std::uint16_t, 3>>& pixels) {
  PackedDib image = Blank(w, h, bits);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const auto& p = pixels[static_cast<std::size_t>(y * w + x)];
      const std::uint16_t bgr[3] = {p[2], p[1], p[0]};
      std::memcpy(RowOf(image, y) + 6 * static_cast<std::size_t>(x), bgr, 6);
    }
  return image;
}

// Valid for up to 8 bits; above that perByte would be 0 and the remainder below would divide by
// zero.
std::uint32_t IndexAt(const PackedDib& image, std::int32_t x, std::int32_t y) {
  const std::uint32_t bits = image.Header().biBitCount;
  const std::uint8_t* row = RowOf(image, y);
  if (bits == 8) return row[x];
  const std::uint32_t perByte = 8 / bits;
  const std::uint32_t shift = 8 - bits * (static_cast<std::uint32_t>(x) % perByte + 1);
  return (row[static_cast<std::uint32_t>(x) / perByte] >> shift) & ((1u << bits) - 1);
}

Rgb ColourAt(const PackedDib& image, std::int32_t x, std::int32_t y) {
  const std::uint32_t bits = image.Header().biBitCount;
  if (bits <= 8) {
    const std::uint8_t* e = image.Palette() + 4 * IndexAt(image, x, y);
    return {e[2], e[1], e[0]};
  }
  const std::uint8_t* p = RowOf(image, y) + bits / 8 * static_cast<std::size_t>(x);
  return {p[2], p[1], p[0]};
}

std::uint16_t SampleAt(const PackedDib& image, std::int32_t x, std::int32_t y, int c) {
  // The step comes from the storage size, not the bit count: 12 / 8 would step one byte, while
  // DeepGreyImage writes two per pixel.
  const std::uint32_t storage = lumavist::image::StorageBitsPerPixel(image.Header().biBitCount);
  std::uint16_t v = 0;
  std::memcpy(&v, RowOf(image, y) + storage / 8 * static_cast<std::size_t>(x) + 2 * static_cast<std::size_t>(c), 2);
  return v;
}

std::vector<std::uint8_t> PixelBytes(const PackedDib& image, std::int32_t x, std::int32_t y) {
  const std::uint32_t storage = lumavist::image::StorageBitsPerPixel(image.Header().biBitCount);
  // Such a pixel shares its byte with others, so its index stands in for its bytes.
  if (storage < 8) return {static_cast<std::uint8_t>(IndexAt(image, x, y))};
  const std::uint8_t* p = RowOf(image, y) + storage / 8 * static_cast<std::size_t>(x);
  return {p, p + storage / 8};
}

std::vector<std::uint8_t> BlockBytes(const PackedDib& image) { return {image.data(), image.data() + image.size()}; }

PackedDib NumberedImage(std::int32_t w, std::int32_t h, std::uint16_t bits) {
  PackedDib image = Blank(w, h, bits);
  const std::uint32_t storage = lumavist::image::StorageBitsPerPixel(bits);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint32_t k = static_cast<std::uint32_t>(y * w + x);
      if (storage < 8) {
        // The remainder keeps the index within what SetIndex accepts: at 4 bits pixel 17 gets
        // index 1.
        SetIndex(RowOf(image, y), storage, x, k % (1u << storage));
      } else {
        std::uint8_t* p = RowOf(image, y) + storage / 8 * static_cast<std::size_t>(x);
        // Pixel 2 at 24 bits gets 27, 30, 33. As 13 is odd, a given byte repeats only after 256
        // pixels.
        for (std::uint32_t b = 0; b < storage / 8; ++b) p[b] = static_cast<std::uint8_t>(k * 13 + b * 3 + 1);
      }
    }
  return image;
}

}  // namespace kerneltest
