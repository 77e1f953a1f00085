/*
 * Scales blue, green and red in place by dye / 255, rounding down, so a factor of 255 keeps a
 * component and 0 clears it. DibDye picks the route for a still image by bit count: the palette,
 * TintPixels for 24-bit and deep colour, or its own loop for 32-bit pixels. DyeFrameHook sends
 * live frames through the same TintPixels, with the colour taken from an atomic that the view can
 * change between frames.
 */
#include "processing/dye_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "processing/depth_classes.h"
#include "processing/dib_rows.h"
#include "ui/ui_text.h"

namespace lumavist::processing {

void TintPixels(std::uint8_t* rows, std::size_t stride, std::int32_t width, std::int32_t height,
                std::int32_t bitsPerSample, std::int32_t colour) {
  if (!rows || width <= 0 || height <= 0 || bitsPerSample < 8 || bitsPerSample > 16) return;
  // Blue, green, red factors in sample order.
  const std::array<std::uint32_t, 3> f = {DyeBlue(colour), DyeGreen(colour), DyeRed(colour)};
  if (bitsPerSample == 8) {
    // One table per channel: each sample is one look-up.
    std::array<std::array<std::uint8_t, 256>, 3> t{};
    // The factor is at most 255, so the result fits a byte: sample 200 with dye 128 gives 25600 /
    // 255 = 100.
    for (int c = 0; c < 3; ++c)
      for (std::uint32_t v = 0; v < 256; ++v) t[c][v] = static_cast<std::uint8_t>(v * f[c] / 255);
    for (std::int32_t y = 0; y < height; ++y) {
      std::uint8_t* p = rows + stride * static_cast<std::size_t>(y);
      for (std::int32_t x = 0; x < width; ++x, p += 3) {
        p[0] = t[0][p[0]];
        p[1] = t[1][p[1]];
        p[2] = t[2][p[2]];
      }
    }
    return;
  }
  // Scaling never raises a sample, so the limit only bites on one already out of range: at 10
  // bits, 2000 with factor 255 becomes 1023.
  const std::uint32_t max = (1u << bitsPerSample) - 1;
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* p = rows + stride * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < width; ++x, p += 6)
      for (int c = 0; c < 3; ++c) {
        // Copying through memcpy avoids any alignment demand on the row pointer.
        std::uint16_t v;
        std::memcpy(&v, p + 2 * c, 2);
        v = static_cast<std::uint16_t>(std::min<std::uint32_t>(v * f[static_cast<std::size_t>(c)] / 255, max));
        std::memcpy(p + 2 * c, &v, 2);
      }
  }
}

bool DibDye(image::PackedDib& image, std::int32_t colour) {
  if (!image::IsValidPackedDib(image)) return false;
  const rows::Geometry g = rows::GeometryOf(image);
  if (IsPaletteBits(g.bits)) {
    std::uint8_t* e = image.Palette();
    const std::uint32_t r = DyeRed(colour), gr = DyeGreen(colour), b = DyeBlue(colour);
    // Pixels keep their indices; only the 2, 16 or 256 entries change. A tinted grey palette is no
    // longer the identity, so IsGreyPalette then answers false.
    for (std::uint32_t i = 0; i < (1u << g.bits); ++i, e += 4) {
      e[0] = static_cast<std::uint8_t>(e[0] * b / 255);
      e[1] = static_cast<std::uint8_t>(e[1] * gr / 255);
      e[2] = static_cast<std::uint8_t>(e[2] * r / 255);
    }
    return true;
  }
  // Rows are tinted in storage order: the rule does not depend on the row order.
  if (g.bits == 24 || IsDeepColourBits(g.bits)) {
    TintPixels(image.Pixels(), g.stride, g.width, g.height, static_cast<std::int32_t>(g.bits == 24 ? 8 : g.bits / 3),
               colour);
    return true;
  }
  if (g.bits == 32) {
    // Blue, green and red bytes; the fourth byte stays.
    const std::array<std::uint32_t, 3> f = {DyeBlue(colour), DyeGreen(colour), DyeRed(colour)};
    for (std::int32_t y = 0; y < g.height; ++y) {
      std::uint8_t* p = rows::Row(image, g, y);
      for (std::int32_t x = 0; x < g.width; ++x, p += 4)
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] * f[static_cast<std::size_t>(c)] / 255);
    }
    return true;
  }
  return false;
}

wxString DyeUndoName(std::int32_t colour) {
  return wxString::Format("%s: %u, %u, %u", ui::UiText("ids_dyv"), static_cast<unsigned>(DyeRed(colour)),
                          static_cast<unsigned>(DyeGreen(colour)), static_cast<unsigned>(DyeBlue(colour)));
}

void DyeFrameHook(void* context, std::uint8_t* rows, std::int32_t width, std::int32_t height,
                  std::int32_t bitsPerSample) {
  if (!context || bitsPerSample != 8) return;
  // One load for the whole frame keeps it a single colour even if the view changes the dye
  // meanwhile.
  const std::int32_t colour = static_cast<const std::atomic<std::int32_t>*>(context)->load(std::memory_order_acquire);
  if (colour == kNoDye) return;
  // The stride of width * 3 means the rows must follow each other without padding.
  TintPixels(rows, static_cast<std::size_t>(width) * 3, width, height, 8, colour);
}

}  // namespace lumavist::processing
