// Brightness equalisation of a focus series before registration: a lamp that flickers or an
// exposure that drifts while the focus is turned makes the slices differ in brightness, and
// the fused picture would show the slices as bands. Every frame is brought to the last
// frame's brightness, channel by channel, from sums over a sparse grid; a colour that would
// clip keeps its hue, its largest channel becoming 255.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "compose/edf_fusion.h"

namespace lumavist::compose::edf {

// Gains of blue, green and red in 1/64 units (64 leaves a channel as it is).
struct ChannelGains {
  int blue = 64, green = 64, red = 64;
  bool Neutral() const { return blue == 64 && green == 64 && red == 64; }
};

// Sums of blue, green and red over every (width / 100 + 1)-th column of every
// (height / 100 + 1)-th row of a top-down BGR frame; a sum of 0 counts as 1.
struct ChannelSums {
  std::uint64_t blue = 1, green = 1, red = 1;
};
ChannelSums GridSums(const cv::Mat& bgr);

// The gains that bring a frame of `sums` to the reference's: reference x 64 / sums.
ChannelGains GainsTowards(const ChannelSums& sums, const ChannelSums& reference);

// Applies the gains in place: each channel min(255, v x gain / 64); where any channel
// reaches 255 the colour is scaled as a whole so its largest channel becomes 255.
void ApplyGains(cv::Mat& bgr, const ChannelGains& gains);

// A stack read through per-frame gains (frames without one, or with neutral ones, as read).
class EqualisedFrames final : public FrameSource {
 public:
  EqualisedFrames(const FrameSource& frames, std::vector<ChannelGains> gains)
      : frames_(frames), gains_(std::move(gains)) {}
  std::size_t Count() const override { return frames_.Count(); }
  int Width() const override { return frames_.Width(); }
  int Height() const override { return frames_.Height(); }
  bool Read(std::size_t index, cv::Mat& bgr) const override;

 private:
  const FrameSource& frames_;
  std::vector<ChannelGains> gains_;
};

// One pass over the stack: each frame's gains towards the last frame. Nothing when
// cancelled or a frame cannot be read.
std::optional<std::vector<ChannelGains>> EqualisingGains(const FrameSource& frames, const RunFlag* run);

}  // namespace lumavist::compose::edf
