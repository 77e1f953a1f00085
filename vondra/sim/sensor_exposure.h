// How much light a simulated sensor collects: the signal grows in proportion to exposure
// time x gain and stops at full scale, as a real sensor's does. The picture made at the
// model's default exposure and gain is the reference (scale 1), so the scene's own levels
// are what a camera at its defaults shows.
#pragma once

#include <cstdint>
#include <vector>

namespace vondra::sim {

struct SensorExposure {
  std::uint32_t timeUs = 0;       // 0: not set
  std::uint32_t gainPercent = 0;  // 0: not set
};

// The factor on the reference signal: (time x gain) / (reference time x reference gain).
// A value that is not set (here or in the reference) counts as the reference's.
double ExposureScale(const SensorExposure& now, const SensorExposure& reference);

// Scales the first `samples` samples of `frame` (`sampleBytes` 1, or 2 little-endian) by
// `scale`, rounded to the nearest level and clipped at full scale (`fullScale`, or 255 or
// 65535 when it is 0); the rest of the frame (a trailer, padding) is left as it is. A scale
// of exactly 1 changes nothing.
void ExposeSamples(std::vector<std::uint8_t>& frame, std::uint32_t sampleBytes, std::size_t samples, double scale,
                   std::uint32_t fullScale = 0);

}  // namespace vondra::sim
