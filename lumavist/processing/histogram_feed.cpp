/*
 * Counts the pixels of a packed DIB into histograms and turns the bins into what a graph window
 * shows: bar heights, ramp colours, the level under a pointer, readout texts and statistics. One
 * counter keeps the image's own sample depth in a single joined array; the other reduces every
 * sample to 256 levels in four channels and serves two entry points that differ in luminance
 * formula and accepted depths. Everything after the counters works on finished bins and shares no
 * state, so the bins only have to be counted first.
 */
#include "processing/histogram_feed.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "processing/depth_classes.h"
#include "processing/dib_rows.h"

#include <cmath>
#include <cstdlib>

namespace lumavist::processing {

// Grey palette images get one block of 256 counts. Colour images get three equal blocks in one
// vector, red then green then blue, so 24 bits give 768 counts. An invalid image or another depth
// returns the feed with its counts unfilled.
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
        // A sample above the declared depth is counted in the top level; unclamped, it would index
        // into the next channel's block or past the end of the vector.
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
      // One pixel with unequal channels is enough to clear the flag, and nothing sets it again.
      if (r != g || g != b) feed.mono = false;
    }
  }
  return feed;
}

namespace {

// Fills luminance, red, green and blue bins in that order, 256 levels each. `luminance` must
// return 0 to 255, as its result indexes the bins unchecked. An invalid image returns before the
// bins get their size.
template <typename Luminance>
StillHistograms CountStill(const image::PackedDib& image, Luminance luminance) {
  StillHistograms out;
  if (!image::IsValidPackedDib(image)) return out;
  for (auto& b : out.bins) b.assign(256, 0);
  const rows::Geometry g = rows::GeometryOf(image);
  const bool palette = IsPaletteBits(g.bits), deep = IsDeepColourBits(g.bits), deepGrey = IsDeepGreyBits(g.bits);
  // Drops the low bits so that deep samples fit 256 levels: 16 bits per channel shift by 8, and
  // 65535 becomes 255.
  const std::uint32_t shift = deep ? g.bits / 3 - 8 : deepGrey ? g.bits - 8 : 0;
  const std::size_t step = g.storage / 8;
  for (std::int32_t y = 0; y < g.height; ++y) {
    const std::uint8_t* row = rows::Row(image, g, y);
    for (std::int32_t x = 0; x < g.width; ++x) {
      std::uint32_t r, gr, b;
      if (palette) {
        // Palette entries take four bytes, blue first; the pixel is counted by its entry's colour,
        // not by its index.
        const std::uint8_t* e = image.Palette() + 4 * rows::GetIndex(row, g.bits, x);
        b = e[0], gr = e[1], r = e[2];
      } else if (deep || deepGrey) {
        std::uint16_t s[3] = {};
        std::memcpy(s, row + step * static_cast<std::size_t>(x), deep ? 6 : 2);
        if (deepGrey) s[1] = s[2] = s[0];
        b = std::min<std::uint32_t>(s[0] >> shift, 255);
        gr = std::min<std::uint32_t>(s[1] >> shift, 255);
        r = std::min<std::uint32_t>(s[2] >> shift, 255);
      } else {
        const std::uint8_t* p = row + step * static_cast<std::size_t>(x);
        b = p[0], gr = p[1], r = p[2];
      }
      ++out.bins[0][luminance(r, gr, b)];
      ++out.bins[1][r];
      ++out.bins[2][gr];
      ++out.bins[3][b];
      if (r != gr || gr != b) out.mono = false;
    }
  }
  // Widened before multiplying, so a large image does not overflow 32 bits.
  out.pixels = static_cast<std::uint64_t>(g.width) * static_cast<std::uint64_t>(g.height);
  return out;
}

}  // namespace

// Integer weights that add up to 100, so white stays at 255; pure red 255 gives 7650 / 100 = 76.
StillHistograms CountStillHistograms(const image::PackedDib& image) {
  return CountStill(image, [](std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (30 * r + 59 * g + 11 * b) / 100; });
}

StillHistograms HistogramCountDib(const image::PackedDib& image) {
  if (!image::IsValidPackedDib(image)) return {};
  const image::BitmapInfoHeader h = image.Header();
  const std::uint32_t bits = h.biBitCount;
  // Other depths yield zero-filled bins with the true pixel count, so the bars come out flat
  // rather than missing.
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    StillHistograms empty;
    for (auto& b : empty.bins) b.assign(256, 0);
    empty.pixels = static_cast<std::uint64_t>(h.biWidth) * static_cast<std::uint64_t>(std::abs(h.biHeight));
    return empty;
  }
  return CountStill(image, [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // In this order and truncated: grey 107, 189, 214 and 239 land one level lower.
    return static_cast<std::uint32_t>(0.36 * r + 0.53 * g + 0.11 * b);
  });
}

// One height per column inside a one-pixel frame, scaled so that the fullest level reaches height
// - 2. With height 102 and a maximum of 400, a count of 100 gives 25. Too narrow a panel or fewer
// than 256 bins returns no bars, an empty histogram zero heights.
std::vector<int> HistogramBarHeights(const std::vector<std::uint64_t>& bins, int width, int height) {
  const int inner = width - 2;
  if (inner <= 0 || bins.size() < 256) return {};
  std::vector<int> bars(static_cast<std::size_t>(inner), 0);
  const std::uint64_t maximum = *std::max_element(bins.begin(), bins.begin() + 256);
  if (maximum == 0) return bars;
  for (int i = 0; i < inner; ++i) {
    // Each column shows a single level: 128 inner columns show levels 0, 2, 4 and so on, and the
    // odd ones are skipped, not merged.
    const auto level = static_cast<std::size_t>(static_cast<double>(i) / inner * 256);
    bars[static_cast<std::size_t>(i)] = static_cast<int>(static_cast<double>(bins[std::min<std::size_t>(level, 255)]) *
                                                          (height - 2) / static_cast<double>(maximum));
  }
  return bars;
}

// Spreads 256 levels over width - 2 columns: at width 130, column 64 gives 128. The remainder
// wraps column 128 back to 0.
int HistogramRampLevel(int column, int width) {
  if (width <= 2) return 0;
  return static_cast<int>(static_cast<float>(column) * (256.0f / static_cast<float>(width - 2))) % 256;
}

std::array<std::uint8_t, 3> HistogramRampColour(int channel, int level) {
  // Clamped before narrowing, since 256 would otherwise wrap to 0.
  const auto v = static_cast<std::uint8_t>(std::clamp(level, 0, 255));
  switch (channel) {
    case 1: return {v, 0, 0};
    case 2: return {0, v, 0};
    case 3: return {0, 0, v};
    default: return {v, v, v};
  }
}

// Weights each level by its count in one pass. Two pixels at 10 and two at 20 give mean 15 and
// deviation sqrt(250 - 225) = 5. Without pixels the fields keep their defaults.
LevelStatistics StatisticsOf(const std::vector<std::uint64_t>& bins) {
  LevelStatistics s;
  double n = 0, sum = 0, squares = 0;
  bool any = false;
  for (std::size_t v = 0; v < bins.size(); ++v) {
    if (!bins[v]) continue;
    if (!any) s.min = static_cast<std::uint32_t>(v);
    any = true;
    s.max = static_cast<std::uint32_t>(v);
    const double c = static_cast<double>(bins[v]);
    n += c;
    sum += c * static_cast<double>(v);
    squares += c * static_cast<double>(v) * static_cast<double>(v);
  }
  if (n > 0) {
    s.mean = sum / n;
    // Rounding can push the difference slightly below zero when all pixels share a level; the
    // square root would then be NaN.
    s.deviation = std::sqrt(std::max(0.0, squares / n - s.mean * s.mean));
  }
  return s;
}

// Positions outside the panel count as its edges, so a drag may leave it. The result is truncated:
// at width 256, x 128 gives 127.
int HistogramLevelAtX(int x, int width) {
  if (width <= 0) return 0;
  return std::clamp(static_cast<int>(static_cast<double>(std::clamp(x, 0, width)) / width * 255), 0, 255);
}

namespace {

std::string Percent(std::uint64_t count, std::uint64_t pixels) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f %%", pixels ? static_cast<double>(count) * 100 / static_cast<double>(pixels) : 0.0);
  return text;
}

// Levels beyond the bins count as 0, which lets the readouts work on empty bins.
std::uint64_t CountOf(const std::vector<std::uint64_t>& bins, int level) {
  return static_cast<std::size_t>(level) < bins.size() ? bins[static_cast<std::size_t>(level)] : 0;
}

}  // namespace

// The count is that of the level alone, but the share covers all levels up to and including it:
// with counts 1 and 3 of 4 pixels, level 1 reads 3 and 100.00 %.
HistogramReadout HistogramLevelReadout(const std::vector<std::uint64_t>& bins, std::uint64_t pixels, int level) {
  level = std::clamp(level, 0, 255);
  std::uint64_t cumulative = 0;
  for (int i = 0; i <= level; ++i) cumulative += CountOf(bins, i);
  return {std::to_string(level), std::to_string(CountOf(bins, level)), Percent(cumulative, pixels)};
}

// Both ends are included and may come in either order, so a drag from 200 to 100 reads
// "100...200".
HistogramReadout HistogramRangeReadout(const std::vector<std::uint64_t>& bins, std::uint64_t pixels, int a, int b) {
  const int low = std::clamp(std::min(a, b), 0, 255), high = std::clamp(std::max(a, b), 0, 255);
  std::uint64_t count = 0;
  for (int i = low; i <= high; ++i) count += CountOf(bins, i);
  return {std::to_string(low) + "..." + std::to_string(high), std::to_string(count), Percent(count, pixels)};
}

}  // namespace lumavist::processing
