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
