// The capture facts of a still grabbed from a live window: the engine's grab information,
// the camera library's camera of the session (read through its camera object) and the
// user's metadata fields.
#pragma once

#include <cstdint>

#include <ravek/ravek.h>

#include "capture/capture_metadata.h"

namespace lumavist {
struct AppContext;
}

namespace lumavist::frames {

// `kind`: the session's camera kind; only a camera-library camera is asked for facts.
capture::CaptureMetadata CollectStillMetadata(const AppContext& context, RavekCapture* session, std::int32_t kind,
                                              const RavekGrabInfo& grab, bool still);

}  // namespace lumavist::frames
