// The counts an image view hands the histogram pane for a still picture: 256 grey
// counters for an 8-bit grey-palette image, or three blocks of 2^depth counters (red,
// green, blue) for 24-bit and deep-colour images, with the depth and whether every pixel
// was grey. Any other format clears the pane (depth 0, mono, no counts).
#pragma once

#include <cstdint>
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

}  // namespace lumavist::processing
