// The counts an image view hands the histogram pane for a still picture: 256 grey
// counters for an 8-bit grey-palette image, or three blocks of 2^depth counters (red,
// green, blue) for 24-bit and deep-colour images, with the depth and whether every pixel
// was grey. Any other format clears the pane (depth 0, mono, no counts).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/packed_dib.h"

namespace lumavist::processing {

struct HistogramFeed {
  std::uint32_t depth = 0;  // 8, or the deep-colour sample bits (10, 11, 12, 14, 16); 0 clears
  bool mono = true;
  std::vector<std::uint32_t> counts;
  bool operator==(const HistogramFeed&) const = default;
};

// Deep-colour samples above their significant bits count in the top counter.
HistogramFeed CountHistogram(const image::PackedDib& image);

// The histograms of the Histogram dialog for any still image: 256 bins each of grey
// ((30 R + 59 G + 11 B) / 100), red, green and blue; palette images through their entries,
// deeper samples by their top 8 significant bits. Empty for an image that is not valid.
struct StillHistograms {
  std::array<std::vector<std::uint64_t>, 4> bins;  // grey, red, green, blue
  std::uint64_t pixels = 0;
  bool mono = true;  // every pixel grey
};
StillHistograms CountStillHistograms(const image::PackedDib& image);
// `HistogramCountDib`: the Histogram dialog's counts. The same bins, but the first is the
// luminance trunc(0.36 R + 0.53 G + 0.11 B) in double precision, and only 1-, 4-, 8- and
// 24-bit images are counted (others give zero bins; `pixels` is width x height for any).
StillHistograms HistogramCountDib(const image::PackedDib& image);

// The Histogram dialog's bar graph of a client size `width` x `height`: the bar height of
// each inner column i (0 <= i < width - 2), for level trunc(i / (width - 2) x 256), as
// trunc(count x (height - 2) / maximum); all 0 when the maximum is 0.
std::vector<int> HistogramBarHeights(const std::vector<std::uint64_t>& bins, int width, int height);
// The ramp strip under it: the level of inner column i, trunc(i x (256 / (width - 2)))
// modulo 256 in single precision, and its colour for the channel (0 luminance grey, 1 red,
// 2 green, 3 blue) as red, green, blue.
int HistogramRampLevel(int column, int width);
std::array<std::uint8_t, 3> HistogramRampColour(int channel, int level);

// Mean and standard deviation of one histogram's levels.
struct LevelStatistics {
  double mean = 0, deviation = 0;
  std::uint32_t min = 0, max = 0;
};
LevelStatistics StatisticsOf(const std::vector<std::uint64_t>& bins);

// The readouts under the histogram: the level under the pointer (x over an inner width
// `width`, 0..255), its count and cumulative share "%.2f %%"; or, while dragging, the range
// "low...high" with its pixel count and share.
int HistogramLevelAtX(int x, int width);
struct HistogramReadout {
  std::string level, count, percentile;
  bool operator==(const HistogramReadout&) const = default;
};
HistogramReadout HistogramLevelReadout(const std::vector<std::uint64_t>& bins, std::uint64_t pixels, int level);
HistogramReadout HistogramRangeReadout(const std::vector<std::uint64_t>& bins, std::uint64_t pixels, int a, int b);

}  // namespace lumavist::processing
