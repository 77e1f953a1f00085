// What the miscellaneous page changes in the program's open windows.
#pragma once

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

 private:
  AppContext& context_;
  wxTopLevelWindow* frame_;
};

}  // namespace lumavist::preferences
