// The udev device monitor lives in the platform layer, shared with the capture engine.
#pragma once

#include "platform/udev_monitor.h"

namespace lumavist::shell {

using platform::DeviceChangeCode;
using platform::UdevMonitor;

}  // namespace lumavist::shell
