#include "view/measurement_reaction.h"

namespace lumavist::view {

namespace {
constexpr std::int32_t kLayerRemoved = 6;
constexpr std::int32_t kCurrentLayer = 8;
}  // namespace

MeasurementReaction ReactToMeasurementEvent(std::int32_t event, bool hasCurrentLayer, MouseMode mode, bool countRoi) {
  MeasurementReaction r;
  if (event == kCurrentLayer) {
    if (hasCurrentLayer) {
      // Drawing into a layer and selecting image pixels exclude each other.
      r.endMode = mode == MouseMode::ImageSelect;
      r.dropCountRoi = countRoi;
      r.repaint = countRoi;
    } else {
      // Without a current layer there is nothing to draw into.
      r.endMode = mode == MouseMode::Measure;
      r.dropCache = true;
      r.repaint = true;
    }
  }
  r.refreshProfile = event == kLayerRemoved || event == kCurrentLayer;
  return r;
}

}  // namespace lumavist::view
