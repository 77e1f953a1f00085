/*
 * Keeps a table of simulated controls in memory and answers queries, reads and writes from it like
 * a driver. The constructor fills the table, for instance from the Webcam list, and no entry is
 * added or removed later. One mutex guards the values and the write count, so calls may come from
 * several threads.
 */
#include "controls/sim_controls.h"

#include <linux/videodev2.h>

namespace ravek::sim {

SimControls::SimControls(const std::vector<SimControl>& controls) {
  // Each control starts at its default; for a repeated id the last entry wins.
  for (const auto& c : controls) controls_[c.id] = {c.info, c.info.defaultValue};
}

std::vector<SimControl> SimControls::Webcam() {
  return {
      {V4L2_CID_EXPOSURE_AUTO, {0, 3, 1, V4L2_EXPOSURE_APERTURE_PRIORITY}},
      {V4L2_CID_EXPOSURE_ABSOLUTE, {3, 2047, 1, 156}},  // 0.3 ms .. 204.7 ms
      {V4L2_CID_EXPOSURE_AUTO_PRIORITY, {0, 1, 1, 0}},
      {V4L2_CID_GAIN, {0, 255, 1, 32}},
      {V4L2_CID_AUTO_WHITE_BALANCE, {0, 1, 1, 1}},
      {V4L2_CID_WHITE_BALANCE_TEMPERATURE, {2800, 6500, 10, 4600}},
      {V4L2_CID_POWER_LINE_FREQUENCY, {0, 2, 1, 1}},
      {V4L2_CID_SHARPNESS, {0, 7, 1, 3}},
      {V4L2_CID_BRIGHTNESS, {-64, 64, 1, 0}},
      {V4L2_CID_CONTRAST, {0, 64, 1, 32}},
      {V4L2_CID_SATURATION, {0, 128, 1, 64}},
      {V4L2_CID_HUE, {-40, 40, 1, 0}},
      {V4L2_CID_GAMMA, {72, 500, 1, 100}},
      {V4L2_CID_BACKLIGHT_COMPENSATION, {0, 2, 1, 1}},
  };
}

HRESULT SimControls::Query(std::uint32_t id, ControlInfo* info) {
  std::lock_guard lock(mutex_);
  auto it = controls_.find(id);
  if (it == controls_.end()) return E_NOTIMPL;
  // A null info is allowed and merely tests whether the control exists.
  if (info) *info = it->second.info;
  return S_OK;
}

HRESULT SimControls::Get(std::uint32_t id, std::int32_t* value) {
  if (!value) return E_POINTER;
  std::lock_guard lock(mutex_);
  auto it = controls_.find(id);
  if (it == controls_.end()) return E_NOTIMPL;
  *value = it->second.value;
  return S_OK;
}

HRESULT SimControls::Set(std::uint32_t id, std::int32_t value) {
  std::lock_guard lock(mutex_);
  auto it = controls_.find(id);
  if (it == controls_.end()) return E_NOTIMPL;
  const ControlInfo& i = it->second.info;
  // The range check sees the value before rounding. With minimum 2800 and step 10, 4604 is then
  // stored as 4600 and 4605 as 4610.
  if (value < i.minimum || value > i.maximum) return E_INVALIDARG;
  // A driver rounds to the control's step from its minimum.
  if (i.step > 1) value = i.minimum + (value - i.minimum + i.step / 2) / i.step * i.step;
  // Rounding up can pass a maximum that is off the step grid: with 0..15 and step 10, 15 becomes
  // 20 and is cut back to 15.
  it->second.value = value > i.maximum ? i.maximum : value;
  ++writes_;
  return S_OK;
}

int SimControls::Writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

}  // namespace ravek::sim
