// What the miscellaneous page changes in the program's open windows.
#pragma once

#include <cstdint>
#include <functional>

#include "preferences/misc_options.h"

class wxTopLevelWindow;

namespace lumavist {
struct AppContext;
}

namespace lumavist::preferences {

class FrameEffects final : public MiscEffects {
 public:
  FrameEffects(AppContext& context, wxTopLevelWindow* frame) : context_(context), frame_(frame) {}
  void RefreshStillViews() override;
  void TemperatureUnitChanged() override;
  void GainUnitChanged() override;
  void CrossHairChanged() override;
  void ApplyUiStyle(int style) override;
  void RecentFileCountChanged(int count) override;
  void CameraGroupsChanged() override;
  void FocusStackSizeChanged() override;
  void TargetListChanged() override {
    if (refillTargets) refillTargets();
  }
  void MarkersChanged(std::uint32_t which) override {
    if (markersChanged) markersChanged(which);
  }
  // Every running live picture is drawn with the new interpolation at once.
  void VideoInterpolationChanged(int mode) override;

  // The main frame's parts of those two.
  std::function<void()> refillTargets;
  std::function<void(std::uint32_t)> markersChanged;

 private:
  AppContext& context_;
  wxTopLevelWindow* frame_;
};

}  // namespace lumavist::preferences
