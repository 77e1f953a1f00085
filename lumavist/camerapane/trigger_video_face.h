// The video face of the trigger group: auto exposure with its target, the exposure time and
// the gain on sliders with their value buttons, the AE options and the defaults, between the
// controls and a camera running in video mode.
#pragma once

#include <cstdint>

namespace lumavist::camerapane {

class TriggerGroup;

class TriggerVideoFace {
 public:
  explicit TriggerVideoFace(TriggerGroup& dlg) : dlg_(dlg) {}
  TriggerVideoFace(const TriggerVideoFace&) = delete;
  TriggerVideoFace& operator=(const TriggerVideoFace&) = delete;

  // The camera's exposure and gain ranges, then the controls.
  void ReadRanges();
  void RefreshVideoControls();
  void RefreshExposureButton();
  // The gain: the trigger face's field in trigger mode, the slider in video mode.
  void RefreshGain();
  void ShowGain(std::uint16_t gain);
  // The exposure countdown restarts when the real exposure differs from `previous`.
  void ShowExposureCountdown(std::uint32_t previous);
  bool AutoExposureOn() const;
  void SetAutoExposure(bool on);
  // An exposure asked for from outside (video mode only).
  void ApplyExposureAndGain(std::uint32_t time, std::uint16_t gain);

  void OnAutoExposure();
  void OnTargetScrolled(int position);
  void OnExposureScrolled(int position);
  void OnGainScrolled(int position);
  void OnExposureButton();
  void OnGainButton();
  void OnDefaults();
  void OnAeOptions();
  void OnExposureChanged();

  // The exposure slider was let go: the camera's value moves it again.
  void EndDrag() { exposureDrag_ = false; }
  // The exposure button is written at the next refresh.
  void ForgetShownExposure() { shownExposure_ = 0; }

 private:
  TriggerGroup& dlg_;
  std::uint32_t shownExposure_ = 0;
  bool exposureDrag_ = false;
};

}  // namespace lumavist::camerapane
