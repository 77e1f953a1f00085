/*
 * Inverts the library's colour correction to get a simulated sensor's raw answer to a scene
 * colour. SensorResponseOf does the matrix work, and RawSample then applies one row of its result
 * per sample.
 */
#include "sim/sensor_response.h"

#include <algorithm>
#include <cmath>

namespace vondra::sim {

SensorResponse SensorResponseOf(const double matrix[9], const std::int32_t wbGain[3]) {
  if (matrix == nullptr) return kIdentityResponse;
  double m[9];
  for (int row = 0; row < 3; ++row) {
    const double* r = matrix + 3 * row;
    const double sum = r[0] + r[1] + r[2];
    // The library's normalisation: rows off by more than 1 % are scaled to sum 1.
    const double scale = std::fabs(sum - 1.0) > 0.01 && sum != 0.0 ? 1.0 / sum : 1.0;
    for (int i = 0; i < 3; ++i) m[3 * row + i] = r[i] * scale;
  }
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  // Written as a negated comparison so that a NaN determinant also ends in the identity.
  if (!(std::fabs(det) > 1e-9)) return kIdentityResponse;
  // The cofactors, transposed and divided by the determinant, row by row.
  SensorResponse inverse{(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
                         (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
                         (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                         (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
                         (m[0] * m[4] - m[1] * m[3]) / det};
  if (wbGain != nullptr && wbGain[0] > 0 && wbGain[1] > 0 && wbGain[2] > 0) {
    // The library multiplies channel c by gain[c] / min(gain): the sensor gives that much less.
    const double least = std::min({wbGain[0], wbGain[1], wbGain[2]});
    // Gains of 200, 100 and 150 halve the red row, keep the green one and take the blue one to two
    // thirds.
    for (int row = 0; row < 3; ++row)
      for (int i = 0; i < 3; ++i) inverse[3 * row + i] *= least / wbGain[row];
  }
  return inverse;
}

std::uint8_t RawSample(const SensorResponse& response, const std::array<std::uint8_t, 3>& rgb, int channel) {
  const double* r = response.data() + 3 * channel;
  const double v = r[0] * rgb[0] + r[1] * rgb[1] + r[2] * rgb[2];
  // An inverted matrix can hold negative terms, so a saturated colour may fall below 0 or above
  // 255; without the clamp the cast would wrap.
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace vondra::sim
