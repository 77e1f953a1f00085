// The capture-format list the preview and trigger groups share.
#pragma once

#include <cstdint>
#include <vector>

class wxChoice;

namespace vondra {
class ICam;
}

namespace lumavist::camerapane {

// Appends the formats the camera offers to an emptied list (RGB24 always; RAW and RGB48 by
// what a camera-library camera delivers), keeps `current` when it is offered, else picks by
// the RGB48 preference, selects it and returns it; `offered` gets the formats in list order.
std::int32_t FillCaptureFormatList(wxChoice& list, std::vector<std::int32_t>& offered, vondra::ICam* camera,
                                   std::int32_t current, bool captureRgb48);

}  // namespace lumavist::camerapane
