// A device's controls as V4L2 names them (VIDIOC_QUERYCTRL, G_CTRL, S_CTRL): a real
// capture node or the simulated device. Ids are V4L2 control ids; values are the
// device's own units.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace ravek {

struct ControlInfo {
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t step = 1;
  std::int32_t defaultValue = 0;
};

class ControlDevice {
 public:
  virtual ~ControlDevice() = default;
  // E_NOTIMPL for a control the device lacks (or has disabled).
  virtual HRESULT Query(std::uint32_t id, ControlInfo* info) = 0;
  virtual HRESULT Get(std::uint32_t id, std::int32_t* value) = 0;
  // E_INVALIDARG for a value outside the control's range; nothing changes then.
  virtual HRESULT Set(std::uint32_t id, std::int32_t value) = 0;
};

}  // namespace ravek
