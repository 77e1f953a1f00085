// The registration of the presets, frame-rate, image-quality, sampling, readout and binning
// groups (one entry for the pane's maker table).
#pragma once

#include "camerapane/binning_dialogs.h"
#include "camerapane/preset_dialogs.h"
#include "camerapane/rate_quality_dialogs.h"

namespace lumavist::camerapane {

inline void RegisterParameterDialogs(CameraDialogMakers& makers) {
  RegisterPresetDialog(makers);
  RegisterRateQualityDialogs(makers);
  RegisterBinningDialogs(makers);
}

}  // namespace lumavist::camerapane
