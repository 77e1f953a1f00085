#include "processing/histogram_feed.h"

#include <algorithm>
#include <cstring>

#include "processing/depth_classes.h"

namespace lumavist::processing {

HistogramFeed CountHistogram(const image::PackedDib& image) {
  HistogramFeed feed;
  if (!image::IsValidPackedDib(image)) return feed;
  const image::BitmapInfoHeader h = image.Header();
  const std::uint32_t bits = h.biBitCount;
  const std::size_t stride = image.Stride();
  const std::uint8_t* pixels = image.Pixels();
  if (IsGreyPalette(image)) {
    feed.depth = 8;
    feed.counts.assign(256, 0);
    for (std::int32_t y = 0; y < h.biHeight; ++y) {
      const std::uint8_t* row = pixels + stride * static_cast<std::size_t>(y);
      for (std::int32_t x = 0; x < h.biWidth; ++x) ++feed.counts[row[x]];
    }
    return feed;
  }
  const bool deep = IsDeepColourBits(bits);
  if (bits != 24 && !deep) return feed;
  feed.depth = deep ? bits / 3 : 8;
  const std::size_t levels = std::size_t{1} << feed.depth;
  feed.counts.assign(3 * levels, 0);
  std::uint32_t* red = feed.counts.data();
  std::uint32_t* green = red + levels;
  std::uint32_t* blue = green + levels;
  for (std::int32_t y = 0; y < h.biHeight; ++y) {
    const std::uint8_t* row = pixels + stride * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < h.biWidth; ++x) {
      std::uint32_t b, g, r;
      if (deep) {
        std::uint16_t s[3];
        std::memcpy(s, row + 6 * static_cast<std::size_t>(x), 6);
        b = std::min<std::uint32_t>(s[0], levels - 1);
        g = std::min<std::uint32_t>(s[1], levels - 1);
        r = std::min<std::uint32_t>(s[2], levels - 1);
      } else {
        const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
        b = p[0], g = p[1], r = p[2];
      }
      ++red[r];
      ++green[g];
      ++blue[b];
      if (r != g || g != b) feed.mono = false;
    }
  }
  return feed;
}

}  // namespace lumavist::processing
