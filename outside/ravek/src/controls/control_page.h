// What the device's property page shows: the controls the device has, in a fixed order
// with their names, ranges and kinds; and the lines of its format page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/control_device.h"
#include "ravek/ravek.h"

namespace ravek {

struct ControlRow {
  std::uint32_t id = 0;  // V4L2 control id
  const char* label = "";
  ControlInfo info;
  bool onOff = false;  // a range of 0..1 shows as a check box
};

// The known controls the device answers, in page order; controls it lacks are left out.
std::vector<ControlRow> ControlRows(ControlDevice& device);
// Puts every row back to its default; the count of controls that took it.
int ResetToDefaults(ControlDevice& device, const std::vector<ControlRow>& rows);

// "640 x 480, YUY2, 30 fps" (the rate from the shortest frame interval; left out when
// unknown; the pixel format as its four characters, left out when 0).
std::string CapabilityText(const RavekCapability& capability);

}  // namespace ravek
