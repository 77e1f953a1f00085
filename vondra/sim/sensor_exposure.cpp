/*
 * Turns exposure settings into one brightness factor and applies such a factor to a frame's raw
 * bytes in place. The two functions share no state; a factor of exactly 1.0 is their common sign
 * for "leave the picture alone".
 */
#include "sim/sensor_exposure.h"

#include <algorithm>
#include <cmath>

namespace vondra::sim {

double ExposureScale(const SensorExposure& now, const SensorExposure& reference) {
  const double time = now.timeUs != 0 ? now.timeUs : reference.timeUs;
  const double gain = now.gainPercent != 0 ? now.gainPercent : reference.gainPercent;
  if (reference.timeUs == 0 || reference.gainPercent == 0) return 1.0;
  // Computed in double, as the 32-bit product could overflow. 20,000 us at 150 % against 10,000 us
  // at 100 % gives 3.0.
  return (time * gain) / (static_cast<double>(reference.timeUs) * reference.gainPercent);
}

void ExposeSamples(std::vector<std::uint8_t>& frame, std::uint32_t sampleBytes, std::size_t samples, double scale,
                   std::uint32_t fullScale) {
  if (scale == 1.0) return;
  const std::size_t step = sampleBytes == 2 ? 2 : 1;
  const double top = fullScale != 0 ? fullScale : step == 2 ? 65535.0 : 255.0;
  samples = std::min(samples, frame.size() / step);
  for (std::size_t i = 0; i < samples; ++i) {
    std::uint8_t* p = frame.data() + i * step;
    const double v = step == 2 ? static_cast<double>(p[0] | (p[1] << 8)) : static_cast<double>(p[0]);
    // Clipped before the conversion, so a bright sample saturates instead of wrapping: 200 at
    // scale 2 becomes 255, not 144.
    const auto out = static_cast<std::uint32_t>(std::min(top, std::round(v * scale)));
    p[0] = static_cast<std::uint8_t>(out & 0xFF);
    if (step == 2) p[1] = static_cast<std::uint8_t>(out >> 8);
  }
}

}  // namespace vondra::sim
