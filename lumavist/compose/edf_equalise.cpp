/*
 * Measures each frame's blue, green and red on a sparse grid, turns the sums into gains towards
 * the last frame, and applies them as frames are read. EqualisingGains makes the first pass over
 * the stack; EqualisedFrames takes its result and scales a frame inside Read, so no equalised
 * frame is stored. Gains are integers in steps of 1/64, which lets ApplyGains work through a
 * 256-entry table per channel.
 */
#include "compose/edf_equalise.h"

#include <algorithm>
#include <array>

namespace lumavist::compose::edf {

ChannelSums GridSums(const cv::Mat& bgr) {
  ChannelSums s{0, 0, 0};
  // The + 1 keeps the step above 0 and the grid within 100 x 100 samples: 1920 columns give step
  // 20 and 96 samples a row.
  const int stepX = bgr.cols / 100 + 1, stepY = bgr.rows / 100 + 1;
  for (int y = 0; y < bgr.rows; y += stepY) {
    const auto* row = bgr.ptr<std::uint8_t>(y);
    for (int x = 0; x < bgr.cols; x += stepX) {
      s.blue += row[3 * x];
      s.green += row[3 * x + 1];
      s.red += row[3 * x + 2];
    }
  }
  // GainsTowards divides by these sums, so a black channel must not leave 0.
  s.blue = std::max<std::uint64_t>(s.blue, 1);
  s.green = std::max<std::uint64_t>(s.green, 1);
  s.red = std::max<std::uint64_t>(s.red, 1);
  return s;
}

ChannelGains GainsTowards(const ChannelSums& sums, const ChannelSums& reference) {
  const auto gain = [](std::uint64_t own, std::uint64_t ref) {
    // A black channel under a bright reference would otherwise ask for a gain no int holds.
    return static_cast<int>(std::min<std::uint64_t>(ref * 64 / own, 1u << 20));
  };
  return {gain(sums.blue, reference.blue), gain(sums.green, reference.green), gain(sums.red, reference.red)};
}

void ApplyGains(cv::Mat& bgr, const ChannelGains& gains) {
  if (gains.Neutral()) return;
  const std::array<int, 3> g{gains.blue, gains.green, gains.red};
  std::array<std::array<std::uint8_t, 256>, 3> table{};
  // With gains capped at 2^20 by GainsTowards, v * g stays below 2^28 and fits an int.
  for (std::size_t c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) table[c][static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(std::min(255, v * g[c] / 64));
  for (int y = 0; y < bgr.rows; ++y) {
    auto* px = bgr.ptr<std::uint8_t>(y);
    for (int x = 0; x < bgr.cols; ++x, px += 3) {
      const std::uint8_t b = table[0][px[0]], gr = table[1][px[1]], r = table[2][px[2]];
      if (b != 255 && gr != 255 && r != 255) {
        px[0] = b, px[1] = gr, px[2] = r;
        continue;
      }
      // Clipped: the colour is scaled as a whole, so its hue stays.
      const long long sb = static_cast<long long>(g[0]) * px[0] / 64, sg = static_cast<long long>(g[1]) * px[1] / 64,
                      sr = static_cast<long long>(g[2]) * px[2] / 64;
      // Gains 128, 64, 64 on the pixel 200, 100, 50 give 400, 100, 50; with m = 400 the result is
      // 255, 63, 31.
      const long long m = std::max({sb, sg, sr, 1LL});
      px[0] = static_cast<std::uint8_t>(std::min(255LL, sb * 255 / m));
      px[1] = static_cast<std::uint8_t>(std::min(255LL, sg * 255 / m));
      px[2] = static_cast<std::uint8_t>(std::min(255LL, sr * 255 / m));
    }
  }
}

bool EqualisedFrames::Read(std::size_t index, cv::Mat& bgr) const {
  if (!frames_.Read(index, bgr)) return false;
  // Both readers hand out a fresh copy, so the frame is changed in place.
  if (index < gains_.size()) ApplyGains(bgr, gains_[index]);
  return true;
}

std::optional<std::vector<ChannelGains>> EqualisingGains(const FrameSource& frames, const RunFlag* run) {
  const std::size_t count = frames.Count();
  std::vector<ChannelSums> sums(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!Running(run)) return std::nullopt;
    cv::Mat bgr;
    if (!frames.Read(i, bgr)) return std::nullopt;
    sums[i] = GridSums(bgr);
  }
  std::vector<ChannelGains> gains(count);
  if (count == 0) return gains;
  // The last frame divides by its own sums, gets exactly 64 and passes ApplyGains untouched.
  for (std::size_t i = 0; i < count; ++i) gains[i] = GainsTowards(sums[i], sums.back());
  return gains;
}

}  // namespace lumavist::compose::edf
