// What the exposure and anti-flicker groups need of the program around the pane: the
// network library's parameter write, the live window's long-exposure countdown, the
// start-up's default maximum auto-exposure gain and decimal separator, and how a modal
// value dialog is run (tests drive it instead of a person).
#pragma once

#include <cstdint>
#include <functional>

#include <wx/string.h>

#include "platform/wintypes.h"

class wxDialog;

namespace lumavist::camerapane {

struct ExposureServices {
  // The network library's put_Para; null when it is not bound (writes are then skipped).
  std::function<HRESULT(void* camera, std::uint32_t id, std::int32_t value)> putNetworkParam;
  // Starts the live window's countdown of a long exposure (tenths of a second, single shot);
  // null when there is no live window to show it.
  std::function<void(std::uint32_t tenths)> startExposureProgress;
  // The default maximum auto-exposure gain the camera library gave at start-up (500 when
  // it gave none).
  std::uint16_t defaultMaxAeGain = 500;
  wxUniChar decimalSeparator = '.';
  // Runs a modal dialog and gives its result; null: ShowModal.
  std::function<int(wxDialog& dialog)> runModal;
};

}  // namespace lumavist::camerapane
