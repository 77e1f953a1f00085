// What an image view does when a set event of its measurements reaches it: a change of the
// current layer ends the modes that no longer fit, and removing a layer or changing the
// current one resamples the line profile shown for the view.
#pragma once

#include <cstdint>

#include "viewstate/image_view.h"

namespace lumavist::view {

struct MeasurementReaction {
  bool endMode = false;        // back to Track, its drag and pending state dropped
  bool dropCountRoi = false;   // the counting rectangle goes and the whole image is counted
  bool dropCache = false;      // cached drawing of the picture dropped
  bool repaint = false;
  bool refreshProfile = false; // when the line-profile dialog shows this view
};

// `countRoi`: the view counts a segmentation inside a selected rectangle.
MeasurementReaction ReactToMeasurementEvent(std::int32_t event, bool hasCurrentLayer, MouseMode mode, bool countRoi);

}  // namespace lumavist::view
