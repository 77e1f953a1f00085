// The capture-resolution group of camera-library cameras that take triggers (device types
// 8, 13 and 15): Snap and Record, the resolutions, the capture format and the Video Mode /
// Trigger Mode radios above two faces in one place. The video face holds auto exposure,
// the exposure time and the gain; the trigger face the trigger source, the exposure typed
// as seconds, milliseconds and microseconds, the gain as a number, and the Single, Loop and
// Multiple runs with their count. The group owns the application-wide trigger state.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <wx/timer.h>

#include "camerapane/camera_dialogs.h"
#include "camerapane/exposure_group.h"
#include "camerapane/trigger_group.h"
#include "camerapane/trigger_rules.h"
#include "camerapane/trigger_runs.h"
#include "camerapane/trigger_services.h"
#include "camerapane/trigger_video_face.h"

class wxChoice;
class wxSlider;

namespace vondra {
class ICam;
class IInternal;
class IStillImage;
}  // namespace vondra

namespace lumavist::camerapane {

// The control ids and the face its pieces see come with TriggerGroup (trigger_group.h).
class CCameraTriggerDlg final : public CCameraBaseDlg,
                                public CaptureFormatSource,
                                public ExposureSetter,
                                public GainShower,
                                public TriggerGroup,
                                public TriggerFrameTaker {
 public:
  using CCameraBaseDlg::Enable;  // the window's own beside Enable(id, on)
  // Timer 1: the time-out of a software trigger, every 500 ms while a camera is attached.
  static constexpr int kTimerTimeoutMs = 500;

  // `singleResolution`: one resolution list (device types 8 and 15); `gain`: the gain
  // controls (8 and 13).
  CCameraTriggerDlg(const CameraPaneContext& context, bool singleResolution, bool gain);
  ~CCameraTriggerDlg() override;

  wxString GetTemplateName() const override { return "IDD_CAMERATRIGGER"; }
  wxString LayoutName() const override;
  void PrepareControls() override;
  void OnDialogCreated() override;
  void ResetCamera() override;
  void RefreshFromCamera() override;
  void OnStateMask(bool set, std::uint32_t bits) override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void Relayout() override;

  // Capture format and stills.
  std::int32_t CaptureFormat() const override { return format_; }
  bool IsStillGrabNeeded() const override;
  void FillCaptureFormats() override;
  // An exposure asked for from outside (video mode only).
  bool AutoExposureOn() const override { return video_.AutoExposureOn(); }
  void SetAutoExposure(bool on) override { video_.SetAutoExposure(on); }
  void ApplyExposureAndGain(std::uint32_t time, std::uint16_t gain) override {
    video_.ApplyExposureAndGain(time, gain);
  }
  bool ShowsGain() const override { return gain_; }
  TriggerGroupValues& Values() override { return values_; }
  void ShowGain(std::uint16_t gain) override { video_.ShowGain(gain); }

  // A triggered frame arrived (true) or camera event 7 (false): the run moves on.
  void OnTriggerFrame(bool arrived) override { runs_.OnTriggerFrame(arrived); }

  // What the controls do (tests press them as a person would).
  void OnVideoMode();
  void OnTriggerMode();
  void OnTriggerSourceChange();
  void OnSingle() { runs_.OnSingle(); }
  void OnLoop() { runs_.OnLoop(); }
  void OnMultiple() { runs_.OnMultiple(); }
  // Record: quick save, capture on trigger in trigger mode, the main frame's record in video mode.
  void OnRecord() { runs_.OnRecord(); }
  void OnTriggerOptions();
  // The trigger sheet: the sequence page applied `steps` steps; the advanced page switched
  // TriggerMix (the caption follows, and in external-trigger mode the camera gets the mode and
  // the hardware sequence again).
  void ShowSequenceCount(std::uint32_t steps);
  void RefreshTriggerMode();
  // Timer 2: the delay before a sequence step ran out.
  void OnSequenceDelay() { runs_.OnSequenceDelay(); }
  void OnTimeoutTick() { runs_.OnTimeoutTick(); }
  void OnAutoExposure() { video_.OnAutoExposure(); }
  void OnDefaults() { video_.OnDefaults(); }

  // Inspection.
  bool SingleResolution() const { return single_; }
  bool TriggerFaceShown() const;
  // The controls one face shows (up-down buttons folded into their fields left out).
  std::vector<int> FaceControls(bool trigger) const;
  std::uint32_t TriggerExposure() const { return values_.triggerExposure; }
  std::uint32_t VideoExposure() const { return values_.videoExposure; }
  const capture::TriggerState& State() const { return *state_; }
  capture::LiveTriggerSequence& Sequence() const override;
  // The exposure fields' value (0: nothing to apply, a message was shown where one is due).
  std::uint32_t ReadExposureFields() override;

 private:
  // TriggerGroup.
  wxWindow& GroupWindow() override { return *this; }
  CameraPaneWindow* Pane() const override { return pane_; }
  capture::TriggerState& RunState() override { return *state_; }
  const ExposureGroupAccess& Access() const override { return access_; }
  std::uint64_t ModelFlags() const override { return context_.ModelFlags(); }

  vondra::ICam* Camera() const override;
  // The camera's still interface (released by the caller), or null.
  static vondra::IStillImage* StillOf(vondra::ICam* cam);
  capture::TriggerState& S() { return *state_; }
  const TriggerGroupServices& Services() const override;
  const settings::Profile* Profile() const override { return access_.Profile(); }
  std::uint32_t IoLines() const override { return context_.model.ioCtrol; }
  bool TriggerModel() const { return (context_.ModelFlags() & kModelTriggerAny) != 0; }
  std::int32_t QuickSaveMode() const override;
  void Enable(int id, bool on);
  void EnableIds(std::initializer_list<int> ids, bool on);
  wxString Text(int id) const override;
  void SetText(int id, const wxString& text) override;
  wxSlider* Slider(int id) const override;
  void SetSliderRange(int id, int low, int high) override;
  void SetSlider(int id, int value) override;
  bool Checked(int id) const override;
  void SetChecked(int id, bool on) override;
  std::vector<int> VideoFace() const;
  // The arrow keys in a field with an up-down button: one step within the button's range.
  bool StepField(int fieldId, int step);
  std::vector<int> TriggerFace() const;

  // Faces and enabling.
  void ShowModeControls();
  void ApplyModeFace();
  void UpdateTriggerInputs() override;
  void UpdateTriggerButtons();
  void UpdateRecordButton();
  void UpdateMultipleCaption() override;
  void UpdateAutoExposureControls() override;
  // Lists.
  void FillResolutions();
  void FillTriggerSources();
  void OnResolutionChange(bool still);
  void OnCaptureFormatChange();
  std::uint32_t RealExposure() const override;
  // Trigger face.
  void ShowExposureInFields(std::uint32_t t) override;
  void ShowRealExposureInFields() override;
  std::optional<std::uint16_t> ReadGainField(bool messages) override;
  void ApplyEditedGain();
  void ReapplyModeTimes() override;
  void OnExposureFieldChange();
  void OnGainFieldChange();
  void SetTriggerCount(bool messages) override;
  void ApplyTriggerModeToCamera();
  // A new capture session: its sequence is the model's stored one, of no kind yet.
  void LoadSessionSequence();
  // Message 1130 to the frame-rate group: its limits follow the trigger mode.
  void PostFrameRateReread();
  void PutModeTime(int which, std::uint32_t time) override;
  bool GetModeTime(int which, std::uint32_t& time) const override;
  void TellEngine() override;
  void StatusText() override;
  void Countdown(std::uint32_t tenths, std::int32_t mode) override;

  ExposureGroupAccess access_;
  bool single_, gain_;
  capture::TriggerState ownState_;
  capture::TriggerState* state_ = &ownState_;
  vondra::IInternal* internal_ = nullptr;
  wxChoice* resolution_ = nullptr;
  wxChoice* still_ = nullptr;
  wxChoice* format_list_ = nullptr;
  wxChoice* source_ = nullptr;
  std::vector<std::int32_t> formatData_;
  std::vector<int> hiddenSpins_;
  bool created_ = false;
  bool filling_ = false;
  bool fieldGuard_ = true;
  TriggerGroupValues values_;
  std::int32_t format_ = 0;
  void* noticeContext_ = nullptr;
  wxTimer timeout_;
  mutable capture::LiveTriggerSequence ownSequence_;
  TriggerVideoFace video_{*this};
  TriggerRuns runs_{*this};
};

// Registers the trigger group's three variants with the pane's dialog makers.
void RegisterTriggerDialogs(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
