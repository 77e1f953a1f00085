// The optics of the simulated camera with a lens port (persona "usb-lens"): an EF-mount
// lens whose registers the camera passes through (0x3000-0x31FF), whose motion messages
// go out on the event pipe, and whose focus decides what the sensor sees: each frame is
// blurred by the distance of the focus motor from the best focus, and the camera sends the
// focus measure of the position with each frame, as a camera measuring its AF rectangle.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/sim_lens.h"
#include "sim/sim_register_model.h"

namespace vondra::sim {

// Where the simulated lens is sharpest, in motor steps from its low end stop (of 3000).
inline constexpr std::int32_t kLensBestFocus = 1800;
// The blur of the picture, as the radius of a box over same-colour samples: 0 within 40
// steps of the best focus, one sample more each 40 steps, at most 24.
int LensBlurRadius(std::int32_t distanceFromBest);
// The camera's focus measure at a distance from the best focus: 4500 at it, 500 far away.
double LensFocusMeasure(std::int32_t distanceFromBest);
// Blurs plain 8- or 16-bit samples in place with a box of `radius` over the samples two
// apart (the same colour of a 2 x 2 mosaic), rows then columns; edges repeat.
void BlurSamples(FrameSamples& frame, int radius);

class LensCameraModel final : public RegisterModel {
 public:
  LensCameraModel();
  void Written(RegisterContext& ctx, std::uint16_t reg, std::uint16_t value) override;
  void Reading(RegisterContext& ctx, std::uint16_t reg) override;
  bool ShapesFrames() const override { return true; }
  void FrameMade(RegisterContext& ctx, FrameSamples& frame) override;
  const SimLens& Lens() const { return lens_; }

 private:
  static bool IsLensRegister(std::uint16_t reg) { return reg >= 0x3000 && reg < 0x3200; }
  SimLens lens_;
  // The event list of the device call in progress (the device's lock is held throughout).
  std::vector<std::vector<std::uint8_t>>* events_ = nullptr;
  std::uint32_t sequence_ = 0;
};

}  // namespace vondra::sim
