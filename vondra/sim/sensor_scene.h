// A simulated sensor's picture of an evenly lit field: the light falls off towards the
// corners (vignetting), every pixel adds a dark signal with a fixed per-pixel pattern, and
// listed hot pixels add a large dark signal of their own. Frames are deterministic, so a
// correction calibrated on them can be checked exactly.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vondra::sim {

struct SensorScene {
  std::uint32_t light = 160;      // light signal at the centre of the field
  double vignetting = 0.3;        // fraction of the light lost at the corners (falls off with r^2)
  std::uint32_t dark = 8;         // dark signal of every pixel
  std::uint32_t darkPattern = 4;  // plus 0..darkPattern-1 by a fixed pixel pattern (0: none)
  std::vector<std::pair<std::uint32_t, std::uint32_t>> hotPixels;  // (x, y)
  std::uint32_t hotSignal = 120;  // extra dark signal of a hot pixel
};

// An 8-bit level as a sample of `depth` bits (9 to 16): the level times 257 kept to its top
// `depth` bits, so that the top 8 bits give the level back.
std::uint16_t DeepSample(std::uint8_t level, std::uint32_t depth);

// Light reaching (x, y) of a w x h field, as a fraction of the centre's.
double SceneVignetting(const SensorScene& scene, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                       std::uint32_t h);
// The dark signal of (x, y) alone (the lens covered).
std::uint32_t SceneDark(const SensorScene& scene, std::uint32_t x, std::uint32_t y);
// The sample at (x, y): dark signal plus the light that reaches it, limited to `maxSample`.
std::uint32_t SceneSample(const SensorScene& scene, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                          std::uint32_t h, std::uint32_t maxSample);
// A frame of `bytes` bytes: w x h samples of `sampleBytes` (1, 2 little-endian, or 3: the
// level in each of a pixel's blue, green and red bytes), the rest zero. `depth` 0 writes the levels as they are (limited to 255 or 65535); 9 to 16
// writes them as samples of that many bits (DeepSample of each 8-bit level).
std::vector<std::uint8_t> SceneFrame(const SensorScene& scene, std::uint32_t w, std::uint32_t h,
                                     std::uint32_t sampleBytes, std::uint32_t bytes, std::uint32_t depth = 0);

}  // namespace vondra::sim
