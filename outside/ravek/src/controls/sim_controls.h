// The controls of the simulated V4L2 device: a table of controls with ranges and values
// that behaves as a UVC driver does (range checks, read-only when absent).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "controls/control_device.h"

namespace ravek::sim {

struct SimControl {
  std::uint32_t id = 0;
  ControlInfo info;
};

class SimControls final : public ControlDevice {
 public:
  explicit SimControls(const std::vector<SimControl>& controls);
  // A typical UVC webcam: exposure (100-µs units) with auto, gain, white-balance
  // temperature with auto, power-line frequency, sharpness, exposure priority,
  // brightness, contrast, saturation, hue, gamma, backlight compensation.
  static std::vector<SimControl> Webcam();

  HRESULT Query(std::uint32_t id, ControlInfo* info) override;
  HRESULT Get(std::uint32_t id, std::int32_t* value) override;
  HRESULT Set(std::uint32_t id, std::int32_t value) override;
  // Count of successful writes (tests: a refused write changes nothing).
  int Writes() const;

 private:
  struct Entry {
    ControlInfo info;
    std::int32_t value = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::uint32_t, Entry> controls_;
  int writes_ = 0;
};

}  // namespace ravek::sim
