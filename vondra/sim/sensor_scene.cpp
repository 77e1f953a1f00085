/*
 * Computes a synthetic flat-field picture pixel by pixel from a SensorScene. SceneFrame asks
 * SceneSample for each level, which adds the light left by SceneVignetting to SceneDark;
 * DeepSample then widens the level where a bit depth is asked for. Nothing is random or kept
 * between calls, so equal arguments give equal samples.
 */
#include "sim/sensor_scene.h"

#include <algorithm>
#include <cmath>

#include "base/frame_bytes.h"

namespace vondra::sim {

std::uint16_t DeepSample(std::uint8_t level, std::uint32_t depth) {
  depth = std::clamp<std::uint32_t>(depth, 8, 16);
  // Times 257 repeats the byte in both halves: level 128 is 0x8080, and at 12 bits 0x808, whose
  // top 8 bits are 0x80 again.
  return static_cast<std::uint16_t>((level * 257u) >> (16 - depth));
}

double SceneVignetting(const SensorScene& scene, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                       std::uint32_t h) {
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  const double corner = cx * cx + cy * cy;
  // A 1 x 1 field has no corner distance to divide by.
  if (corner <= 0) return 1.0;
  const double dx = x - cx, dy = y - cy;
  return 1.0 - scene.vignetting * (dx * dx + dy * dy) / corner;
}

std::uint32_t SceneDark(const SensorScene& scene, std::uint32_t x, std::uint32_t y) {
  std::uint32_t v = scene.dark;
  // With the default 8 and 4, pixel (1, 0) gets 8 + 7 % 4 = 11.
  if (scene.darkPattern > 0) v += (x * 7 + y * 13) % scene.darkPattern;
  for (const auto& [hx, hy] : scene.hotPixels) {
    if (hx == x && hy == y) v += scene.hotSignal;
  }
  return v;
}

std::uint32_t SceneSample(const SensorScene& scene, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                          std::uint32_t h, std::uint32_t maxSample) {
  const double light = scene.light * SceneVignetting(scene, x, y, w, h);
  // The fraction is dropped, and light driven negative by a vignetting above 1 counts as none.
  const auto v = SceneDark(scene, x, y) + static_cast<std::uint32_t>(std::max(light, 0.0));
  return std::min(v, maxSample);
}

std::vector<std::uint8_t> SceneFrame(const SensorScene& scene, std::uint32_t w, std::uint32_t h,
                                     std::uint32_t sampleBytes, std::uint32_t bytes, std::uint32_t depth) {
  std::vector<std::uint8_t> frame = MakeFrameBytes(bytes);
  const std::uint32_t size = sampleBytes == 2 || sampleBytes == 3 ? sampleBytes : 1;
  const bool scaled = size == 2 && depth > 8 && depth <= 16;
  // A scaled sample starts as an 8-bit level, so it is limited to 255 first; otherwise the cast to
  // a byte would turn 300 into 44.
  const std::uint32_t top = size == 2 && !scaled ? 0xFFFF : 0xFF;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t at = (std::size_t{y} * w + x) * size;
      // A buffer too short for the picture ends it at the last whole pixel.
      if (at + size > frame.size()) return frame;
      std::uint32_t v = SceneSample(scene, x, y, w, h, top);
      if (scaled) v = DeepSample(static_cast<std::uint8_t>(v), depth);
      frame[at] = static_cast<std::uint8_t>(v);
      if (size == 2) frame[at + 1] = static_cast<std::uint8_t>(v >> 8);
      if (size == 3) frame[at + 1] = frame[at + 2] = static_cast<std::uint8_t>(v);
    }
  }
  return frame;
}

}  // namespace vondra::sim
