// The property interface objects ravek_get_interface hands out, over a device's controls.
#pragma once

#include <memory>

#include "controls/control_device.h"

namespace ravek {

// The interface for `iid` (16 bytes) as the pointer type of that interface, with one
// reference; null for an unknown id or without a device.
void* MakeDeviceInterface(std::shared_ptr<ControlDevice> device, const void* iid);

}  // namespace ravek
