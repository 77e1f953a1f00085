// Derives the computed fields of a model record from the hand-written ones: largest
// frame, frame-buffer and USB block sizes, maximum bit depth, implied flags, the derived
// resolution count and the legacy descriptor. The static records and the records the
// back ends build at run time go through the same rules.
#pragma once

#include "models/camera_model.h"

namespace vondra {

// `highBitDepth`: the device offers a pixel format deeper than 8 bits (set by the back
// ends). Completing a record twice gives the same record.
//
// Returns false, leaving the sizes that do not fit at 0, when the record cannot be
// completed soundly: more than 16 preview resolutions, a preview count without a
// resolution table, or a largest frame whose buffer size does not fit 32 bits. Such a
// record must not be used to open a camera.
bool CompleteModel(CameraModel& model, bool highBitDepth);

// Maximum bit depth implied by the flags alone (16, 14, 12, 11, 10 or 8).
std::uint8_t MaxBitDepthOfFlags(std::uint64_t flags);

}  // namespace vondra
