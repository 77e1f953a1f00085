// The focus groups of the camera pane: the lens group of a camera with an electronic lens
// (focus mode, focus and aperture, EFL, working distance), the auto-focus group of a
// network or his-family camera with a calibrated focus motor, and the focus-motor group of
// a camera-library camera; and the buttons that repeat while held.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include "camerapane/focus_values.h"
#include "camerapane/option_dialog_base.h"

namespace lumavist::camerapane {

// A push button that sends its command again while it is held with the pointer over it:
// first after its delay, then, once its handler re-arms it, at the keyboard repeat rate.
class CRepeatButton final : public wxEvtHandler {
 public:
  CRepeatButton();
  ~CRepeatButton() override;
  CRepeatButton(const CRepeatButton&) = delete;
  CRepeatButton& operator=(const CRepeatButton&) = delete;
  // Takes over the layout's button `button` with a first-repeat delay.
  void Attach(wxButton* button, std::uint32_t delayMs);
  // While held: the following repeats at the keyboard repeat rate.
  void ArmRepeat();
  bool Pushed() const { return pushed_; }
  // The current repetition interval (0 while not repeating).
  int IntervalMs() const { return timer_.IsRunning() ? timer_.GetInterval() : 0; }
  wxButton* Button() const { return button_; }
  // One repetition, as the timer gives it.
  void Repeat();
  // The keyboard repeat speed (0 to 31), where the desktop gives one (tests set it).
  static void SetKeyboardSpeedSource(std::function<std::optional<int>()> source);

 private:
  void OnDown(wxMouseEvent& e);
  void OnUp(wxMouseEvent& e);
  wxButton* button_ = nullptr;
  wxTimer timer_;
  std::uint32_t delayMs_ = 0;
  bool pushed_ = false;
  bool over_ = false;
};

// The entry of a focus distance in millimetres (kept in micrometres), of a motor position, or
// of a zoom factor (kept in tenths), between limits: OK takes a valid entry, a refused one
// keeps the dialog open with the reason shown.
class CFocusEntryDlg final : public wxDialog {
 public:
  enum class Kind { Distance, Position, Zoom };
  static constexpr int kIdEdit = 1039;
  CFocusEntryDlg(wxWindow* parent, Kind kind, std::int32_t minimum, std::int32_t maximum, std::int32_t current,
                 const wxString& text = wxString());
  wxTextCtrl* Edit() const { return edit_; }
  // Takes the edit's text: true with the value stored, or false after showing the refusal.
  bool Accept();
  std::int32_t Value() const { return value_; }
  // The distance entry's accepted value as the group shows it ("%.2fmm").
  wxString ValueText() const { return text_; }

 private:
  Kind kind_;
  std::int32_t minimum_, maximum_, value_;
  wxString text_;
  wxTextCtrl* edit_ = nullptr;
};
// Runs an entry dialog modally: true when it ended with OK. Tests replace it.
using FocusEntryRunner = std::function<bool(CFocusEntryDlg&)>;
class ScopedFocusEntryHook {
 public:
  explicit ScopedFocusEntryHook(FocusEntryRunner runner);
  ~ScopedFocusEntryHook();
  ScopedFocusEntryHook(const ScopedFocusEntryHook&) = delete;
  ScopedFocusEntryHook& operator=(const ScopedFocusEntryHook&) = delete;

 private:
  FocusEntryRunner previous_;
};

// Focus modes of the lens group.
inline constexpr std::int32_t kLensCalibrate = 0, kLensManual = 1, kLensOnce = 2, kLensAuto = 3;

class CCameraEflDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdLensName = 1751, kIdCalibrate = 1758, kIdEfl = 1755, kIdSwitch = 1753, kIdFirstF = 1186,
                       kIdCurrentF = 1336, kIdLastF = 1145, kIdApertureDown = 1063, kIdApertureUp = 1131,
                       kIdAperture = 1762, kIdLowest = 1177, kIdPosition = 1182, kIdHighest = 1141,
                       kIdFocusDown = 1101, kIdFocusUp = 1092, kIdFocus = 1585, kIdManual = 1587, kIdAuto = 1586,
                       kIdOnce = 1570, kIdWd = 1764, kIdNear = 1039, kIdFar = 1041, kIdEflLabel = 1749,
                       kIdSwitchLabel = 1752, kIdNearLabel = 1747, kIdFarLabel = 1746;
  // The rows whose controls share the growth of the group's width equally, left to right
  // (0 ends a shorter row).
  static constexpr int kSharedRows[5][4] = {{kIdEflLabel, kIdEfl, kIdSwitchLabel, kIdSwitch},
                                            {kIdFirstF, kIdCurrentF, kIdLastF, 0},
                                            {kIdLowest, kIdPosition, kIdHighest, 0},
                                            {kIdManual, kIdAuto, kIdOnce, 0},
                                            {kIdNearLabel, kIdNear, kIdFarLabel, kIdFar}};
  explicit CCameraEflDlg(const CameraPaneContext& c);
  ~CCameraEflDlg() override;
  wxString GetTemplateName() const override { return "IDD_CAMERAAF"; }
  const char* LayoutSuffix() const override { return "EFL"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnStateMask(bool set, std::uint32_t bits) override;
  void Relayout() override;

  bool IsLensAvailable() const;
  bool LensRead() const { return lensRead_; }
  const LensDescription& Current() const { return current_; }
  // One tick of the poll (timer 2, every 500 ms).
  void Poll();
  void SetLensMode(std::int32_t mode);
  // The settle timers: the display returns to the lens's own reading.
  void FocusSettled();
  void ApertureSettled();
  CRepeatButton& FocusUp() { return focusUp_; }

 private:
  HRESULT ReadState(std::int32_t& state) const;
  HRESULT ReadLens(LensDescription& out) const;
  void WriteFocus(std::int32_t position) const;
  void WriteAperture(std::int32_t step) const;
  void ShowFocusRange();
  void ShowApertureRange();
  void ShowAperture(std::int64_t step);
  void ShowFocus(std::int32_t position);
  void ShowLensSwitch(std::int32_t state);
  void ApplyModeUi(std::int32_t mode);
  void EnableFocusAndAperture(bool on);
  void EnableModes(bool on);
  void StepFocus(int direction);
  void StepAperture(int direction);
  void OnFocusScroll();
  void OnApertureScroll();
  void OnOnce();
  void Check(int id, bool on);
  bool Checked(int id) const;
  std::int32_t EditNumber(int id) const;

  bool lensRead_ = false;
  bool manualChecked_ = false, autoChecked_ = false;
  bool focusFollows_ = true, apertureFollows_ = true;
  LensDescription current_, previous_;
  wxString onceCaption_;
  CRepeatButton focusUp_, focusDown_, apertureUp_, apertureDown_;
  wxTimer poll_, focusSettle_, apertureSettle_;
};

// The auto-focus group of a network camera (flag 0x100) or a his-family camera (bit 0x40):
// focus mode, and the focus position as a slider (reflected about the highest position), a
// number and a distance.
class CCameraAfDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdAuto = 1586, kIdManual = 1587, kIdFocus = 1585, kIdUp = 1092, kIdDown = 1101,
                       kIdHighestText = 1604, kIdLowestText = 1605, kIdFarText = 1581, kIdNearText = 1582,
                       kIdDistance = 1600, kIdPosition = 1602, kIdOnce = 1570, kIdCalibration = 1556;
  // Parameter and property ids.
  static constexpr std::uint32_t kParaPosition = 25, kParaMode = 26;
  static constexpr std::int32_t kHisPosition = 33, kHisMode = 34, kHisDistance = 37;
  static constexpr std::int64_t kFocusEvent = 132;
  explicit CCameraAfDlg(const CameraPaneContext& c);
  ~CCameraAfDlg() override;
  wxString GetTemplateName() const override { return "IDD_CAMERAAF"; }
  const char* LayoutSuffix() const override { return "AF"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  // A reported focus position (network parameter 25, or the camera library's focus event).
  void OnCameraParam(std::int64_t id, std::int64_t value) override;
  void ShowFocusPosition(std::int32_t position);
  void SetMode(std::int32_t mode);
  void Step(int direction);
  void PositionFromSlider();
  // The distance (1600) and position (1602) entries.
  void EnterDistance();
  void EnterPosition();
  bool Active() const { return active_; }
  CRepeatButton& Up() { return up_; }
  // The his camera's poll (timer 1, every second).
  void PollHis();

 private:
  bool Network() const;
  bool His() const;
  bool PositionUnlocked() const;
  void WritePosition(std::int32_t position) const;
  std::int32_t Highest() const { return highest_; }
  void EnableMotion(bool on);
  bool active_ = false;
  std::int32_t lowest_ = 0, highest_ = 0, nearUm_ = 0, farUm_ = 0;
  CRepeatButton up_, down_;
  wxTimer start_, poll_;
};

// The auto-focus group with zoom of a network camera (flag 0x8000) or a his-family camera
// (bit 0x80): focus mode, Reset, the focus position and the zoom factor, both sliders
// reflected.
class CCameraAfdmDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdAuto = 1586, kIdManual = 1587, kIdFocus = 1585, kIdUp = 1092, kIdDown = 1101,
                       kIdPosition = 1141, kIdZoom = 1726, kIdZoomUp = 1131, kIdZoomDown = 1063, kIdZoomText = 1177,
                       kIdOnce = 1570, kIdReset = 1251;
  static constexpr std::uint32_t kParaPosition = 25, kParaMode = 26, kParaZoom = 41;
  static constexpr std::int32_t kHisPosition = 33, kHisMode = 34, kHisZoom = 52;
  explicit CCameraAfdmDlg(const CameraPaneContext& c);
  ~CCameraAfdmDlg() override;
  wxString GetTemplateName() const override { return "IDD_CAMERAAF"; }
  const char* LayoutSuffix() const override { return "AFDM"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  // A reported focus position (25) or zoom (41) of a network camera.
  void OnCameraParam(std::int64_t id, std::int64_t value) override;
  void ShowZoomFactor(std::int32_t zoom);
  void EnableMotorControls();
  void Reset();
  void StepZoom(int direction);
  // The position (1141) and zoom factor (1177) entries.
  void EnterPosition();
  void EnterZoom();
  bool ResetPending() const { return resetPending_; }

 private:
  bool Network() const;
  bool His() const;
  // The focus position may be sent (a network camera's position lock is clear).
  bool FocusMovable() const;
  void Put(std::uint32_t para, std::int32_t his, std::int32_t value) const;
  void EnableFocus(bool on);
  void ZoomChanged(std::int32_t zoom);
  void PollHis();
  bool active_ = false, resetPending_ = false;
  std::int32_t lowest_ = 0, highest_ = 0, defaultPosition_ = 0, zoomLowest_ = 0, zoomHighest_ = 0, zoomDefault_ = 0;
  CRepeatButton up_, down_, zoomUp_, zoomDown_;
  wxTimer start_, poll_;
};

// The focus-motor group of a camera-library camera with model bit 37: the motor position
// by a slider and by coarse, medium and fine steps.
class CCameraMotorDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdFocus = 1585;
  // The six buttons, "+" then "-" of coarse, medium and fine, and their steps.
  static constexpr int kIds[6] = {1092, 1101, 1131, 1063, 1097, 1111};
  static constexpr std::int32_t kSteps[6] = {-10, 10, -3, 3, -1, 1};
  static constexpr std::uint32_t kOptionFocusPosition = 36;
  explicit CCameraMotorDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERAMOTOR"; }
  const char* LayoutSuffix() const override { return "MOTOR"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void StepFocus(std::size_t button);
  CRepeatButton& Button(std::size_t i) { return buttons_[i]; }

 private:
  bool Works() const;
  std::int32_t lowest_ = 0, highest_ = 0;
  CRepeatButton buttons_[6];
};

void RegisterFocusDialogs(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
