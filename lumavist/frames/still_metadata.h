// The capture facts of a still grabbed from a live window: the engine's grab information,
// the camera library's camera of the session (read through its camera object) and the
// user's metadata fields.
#pragma once

#include <cstdint>

#include <ravek/ravek.h>
#include <wx/string.h>

#include "capture/capture_metadata.h"

namespace lumavist {
struct AppContext;
}

namespace lumavist::frames {

// The session's camera as the live window opened it.
struct StillSource {
  std::int32_t kind = 0;    // RAVEK_KIND_*: cameras of kinds 1, 2 and 3 are asked for facts
  std::int32_t family = 0;  // UVC family
  wxString name;            // the device's name as listed
};

capture::CaptureMetadata CollectStillMetadata(const AppContext& context, RavekCapture* session,
                                              const StillSource& source, const RavekGrabInfo& grab, bool still);

}  // namespace lumavist::frames
