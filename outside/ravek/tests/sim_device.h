// A simulated video-class camera plugged in and opened through the engine as a device of the
// camera list, its messages to the given windows.
#pragma once

#include <string>

#include "platform/wintypes.h"
#include "ravek/ravek.h"
#include "sim/sim_uvc.h"

namespace ravek::testing {

// Null when the engine refuses it.
inline RavekCapture* OpenSimCamera(platform::HWND frame, platform::HWND view, sim::SimUvcConfig config,
                                   const char16_t* name = u"cam") {
  const std::string id = sim::Attach(std::move(config));
  const std::u16string wide(id.begin(), id.end());
  const RavekDeviceEntry entry{wide.c_str(), name, RAVEK_KIND_UVC, 0, {nullptr}};
  return ravek_device(frame, view, -1, &entry);
}

}  // namespace ravek::testing
