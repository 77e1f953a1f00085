// How a simulated colour sensor answers light: the raw sample of each channel for a scene
// colour. A real sensor's channels overlap (its raw colours are paler than the scene's) and
// differ in strength; the library undoes both with the model's white-balance gains and
// colour matrix. The simulated sensor answers with the inverse of those, so the library's
// defaults turn its mosaic back into the scene's colours, and grey into grey.
#pragma once

#include <array>
#include <cstdint>

namespace vondra::sim {

// Raw (r, g, b) = response x scene (r, g, b), row by row.
using SensorResponse = std::array<double, 9>;

inline constexpr SensorResponse kIdentityResponse{1, 0, 0, 0, 1, 0, 0, 0, 1};

// The response that the model's colour matrix (rows normalised to sum 1, as the library
// applies it) and white-balance gains undo: the matrix inverted, each row divided by its
// channel's gain over the smallest gain. The identity for a model without a matrix (or a
// singular one); gains that are not all positive are left out.
SensorResponse SensorResponseOf(const double matrix[9], const std::int32_t wbGain[3]);

// The raw sample of `channel` (0 red, 1 green, 2 blue) for a scene colour, rounded and held
// within 0..255.
std::uint8_t RawSample(const SensorResponse& response, const std::array<std::uint8_t, 3>& rgb, int channel);

}  // namespace vondra::sim
