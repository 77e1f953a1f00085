// The camera dialogs the pane stacks in its groups: their common base (the pane's context,
// the operations the pane drives, the width-following anchors) and the capture-resolution
// dialog.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <wx/choice.h>
#include <wx/checkbox.h>
#include <wx/button.h>

#include "camerapane/anchor_layout.h"
#include "camerapane/group_lists.h"
#include "camerapane/pane_context.h"
#include "camerapane/roi_entry.h"
#include "ui/themed_dialog.h"

namespace lumavist::settings {
class Profile;
}

namespace lumavist::camerapane {

class CameraPaneWindow;

class CCameraBaseDlg : public ui::CVisualManagerDialog {
 public:
  explicit CCameraBaseDlg(const CameraPaneContext& context) : context_(context) {}

  // The template name the translation takes.
  virtual wxString GetTemplateName() const = 0;
  // The layout resource the window is built from (the template name unless it shares its
  // translation with another dialog).
  virtual wxString LayoutName() const { return GetTemplateName(); }
  virtual void PrepareControls() {}
  virtual void OnDialogCreated() {}
  virtual void ResetCamera() {}
  virtual void RefreshFromCamera() {}
  virtual void OnStateMask(bool set, std::uint32_t bits) { (void)set, (void)bits; }
  virtual void OnSettingsReloaded(std::uint8_t flag) { (void)flag; }
  virtual void OnPeriodicUpdate() {}
  virtual void Relayout();
  // A network or device notice routed here by the pane (id, value).
  virtual void OnCameraParam(std::int64_t id, std::int64_t value) { (void)id, (void)value; }
  // One bit of the engine's device-status word that concerns this dialog (the quib white
  // balance changed 0x1, the flat field's state 0x2, the histogram's level range 0x4).
  virtual void OnDeviceNotice(std::uint32_t bit) { (void)bit; }

  // Creates the window from its template as a child of `parent`, themes and translates it,
  // records the initial rectangles, then OnDialogCreated and RefreshFromCamera. False
  // (and no window) when the template is missing.
  bool CreateInPane(wxWindow* parent);
  bool IsCreated() const { return created_; }
  void SetPane(CameraPaneWindow* pane) { pane_ = pane; }

  // Appends an anchored control (before creation).
  void AddAnchor(int controlId, int kind) { anchors_.push_back({controlId, kind, {}}); }
  // The creation-time rectangle of a control's anchor (nullopt without one), and a new one
  // for the next layout.
  std::optional<AnchorRect> AnchorRectOf(int controlId) const;
  void SetAnchorRect(int controlId, const AnchorRect& rect);
  const AnchorRect& InitialRect() const { return initial_; }
  int CurrentWidth() const { return width_; }
  int Relayouts() const { return relayouts_; }

 protected:
  // After a relayout: the dialog's growth over its template width shared equally among a row
  // of controls (anchored with kind 0): each widens by the share and moves right by its
  // column's multiple of it.
  void ShareRowGrowth(std::span<const int> row);
  // A dialog that wraps its texts of several lines itself (their height following its
  // width) answers true; the others' are grown to their wrapped text by the base.
  virtual bool WrapsOwnTexts() const { return false; }

  const CameraPaneContext& context_;
  CameraPaneWindow* pane_ = nullptr;

 private:
  struct Anchor {
    int id;
    int kind;
    AnchorRect rect;
  };
  void OnSize(wxSizeEvent& event);
  void OnShow(wxShowEvent& event);
  AnchorRect ClientRect() const;
  // Each text of several lines is as tall as its text wrapped in its width needs (never
  // shorter than the layout made it), and what lies below it in the layout moves down
  // with the dialog's height.
  void FitParagraphs();
  struct Placed {
    wxWindow* window;
    wxRect rect;  // as laid out when the dialog was created
  };
  std::vector<Placed> layout_;
  std::vector<wxWindow*> paragraphs_;
  bool created_ = false;
  AnchorRect initial_;
  int width_ = 0;
  int relayouts_ = 0;
  std::vector<Anchor> anchors_;
};

// What an exposure dialog (trigger, camera-library, network or family exposure) offers the
// pane for an exposure requested from outside (the live colour composite).
class ExposureSetter {
 public:
  virtual bool AutoExposureOn() const = 0;
  // Checks or unchecks auto exposure and applies it as the dialog's own check box does.
  virtual void SetAutoExposure(bool on) = 0;
  virtual void ApplyExposureAndGain(std::uint32_t time, std::uint16_t gain) = 0;

 protected:
  ~ExposureSetter() = default;
};

// What the capture-resolution dialog of a device type (the preview dialog, or the trigger
// dialog of device types 8, 13 and 15) offers for stills and grabs.
class CaptureFormatSource {
 public:
  // 0 RGB24, 1 RAW, 2 RGB48.
  virtual std::int32_t CaptureFormat() const = 0;
  virtual bool IsStillGrabNeeded() const = 0;
  virtual void FillCaptureFormats() = 0;

 protected:
  ~CaptureFormatSource() = default;
};

// What the gain dialogs (the trigger dialogs of device types 8 and 13, the camera-library
// exposure dialog) offer for a change of the gain unit.
class GainShower {
 public:
  virtual bool ShowsGain() const = 0;
  // Shows `gain` (the camera's own value) in the current unit.
  virtual void ShowGain(std::uint16_t gain) = 0;

 protected:
  ~GainShower() = default;
};

// What the cooling dialog offers for a change of the temperature unit.
class TargetTemperatureShower {
 public:
  virtual void ShowTargetTemperature() = 0;

 protected:
  ~TargetTemperatureShower() = default;
};

// What the nosepiece dialog tells the pane about its Calibrate button (1758).
class NoseCalibration {
 public:
  static constexpr int kIdCalibrate = 1758;
  virtual bool PortOpen() const = 0;
  virtual bool Calibrating() const = 0;

 protected:
  ~NoseCalibration() = default;
};

// How the pane makes the dialog of a group: the work of each group registers its dialog
// class's maker; a class without one has no group in the pane.
using CameraDialogMaker = std::function<CCameraBaseDlg*(const CameraPaneContext&)>;
class CameraDialogMakers {
 public:
  void Register(DialogClass c, CameraDialogMaker make) { makers_[static_cast<std::size_t>(c)] = std::move(make); }
  bool Has(DialogClass c) const { return static_cast<bool>(makers_[static_cast<std::size_t>(c)]); }
  // A new dialog of class `c` (not yet created): its maker's; null without one.
  CCameraBaseDlg* Make(DialogClass c, const CameraPaneContext& context) const;

 private:
  std::array<CameraDialogMaker, kDialogClassCount> makers_{};
};
// The makers of every dialog class. The region group reaches the live window through
// `roi` and keeps its presets in `profile`; without them it shows no live rectangle and
// offers no presets.
CameraDialogMakers BuiltCameraDialogs(const LiveRoiHost& roi = {}, const settings::Profile* profile = nullptr);

// Group 0 of the non-trigger cameras: the live and snap resolutions, the capture format of
// stills and grabs (kept in "CameraPreview"/"eCapture"), whether a capture must grab a
// separate still, and the Snap and Record buttons (either may act as Quick Save).
class CCameraPreviewDlg final : public CCameraBaseDlg, public CaptureFormatSource {
 public:
  // Control ids of the template.
  static constexpr int kIdLive = 1143, kIdSnapList = 1147, kIdFormat = 1152, kIdSnap = 1092, kIdRecord = 1101;
  // Kept for callers that name the live list by its old role.
  static constexpr int kIdResolution = kIdLive;
  // Command "Start/Stop &Record..." sent to the main frame.
  static constexpr int kCmdRecord = 30823;

  explicit CCameraPreviewDlg(const CameraPaneContext& context);
  // Shares its texts with the trigger dialogs.
  wxString GetTemplateName() const override { return "IDD_CAMERATRIGGER"; }
  wxString LayoutName() const override { return DialogTemplateName(DialogClass::Preview); }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void ResetCamera() override;
  void RefreshFromCamera() override;
  void OnStateMask(bool set, std::uint32_t bits) override;
  void OnSettingsReloaded(std::uint8_t flag) override;

  // Refills the capture-format list: RGB24, RAW for a Bayer or monochrome raw format,
  // RGB48 for 9 bits or more; a format the list lacks falls back to RGB24.
  void FillCaptureFormats() override;
  // 0 RGB24, 1 RAW, 2 RGB48.
  std::int32_t CaptureFormat() const override { return format_; }
  bool UseStillResolution() const;
  bool IsStillGrabNeeded() const override { return UseStillResolution(); }
  // The snap list of a camera-library camera with still resolutions of its own.
  void FillStillList();
  std::uint32_t StillFlags() const { return stillFlags_; }
  bool DuplicateSize() const { return duplicateSize_; }
  bool RecordPending() const { return recordPending_; }
  // The live list's selection (-1: none); selecting another one answers true, the one
  // already shown false. Choosing one in the list tells the live window (1153).
  std::int32_t ShownResolution() const { return shownLive_; }
  bool SelectResolution(std::int32_t index);
  wxChoice* ResolutionList() const { return live_; }
  wxChoice* SnapList() const { return snap_; }
  wxChoice* FormatList() const { return formatList_; }
  // The buttons, as their clicks.
  void PressSnap();
  void PressRecord();
  // The camera button starts one recording until the latch is released.
  bool ButtonLatch() const { return latch_; }
  void SetButtonLatch(bool on) { latch_ = on; }

 private:
  std::int32_t QuickSaveMode() const;
  void FillLiveLists();
  void ApplyFormat(std::int32_t format, bool store);
  // Tells the live window's trigger capture of the format just put to the engine.
  void CaptureFormatChanged();
  void OnLiveChosen();
  void OnSnapChosen();
  void OnFormatChosen();
  void SetButtonImages(bool recording);
  void SelectText(wxChoice* list, std::int32_t width, std::int32_t height);
  void Post(std::intptr_t wParam, std::intptr_t lParam);

  wxChoice* live_ = nullptr;
  wxChoice* snap_ = nullptr;
  wxChoice* formatList_ = nullptr;
  std::vector<std::int32_t> liveData_, snapData_, formatData_;
  std::int32_t format_ = 0;
  std::uint32_t stillFlags_ = 0;
  std::int32_t snapRemembered_ = -1;
  std::int32_t shownLive_ = -1;  // the camera's live resolution as last shown or told
  bool filledBefore_ = false;
  bool filling_ = false;
  bool duplicateSize_ = false;
  bool recordPending_ = false;
  bool latch_ = false;
};

// When the keyboard focus is on `window` or inside it, moves it to `window`'s top-level
// window, so that a hidden dialog keeps no focus. True when it moved.
bool DropFocusInside(wxWindow* window);

// Gives the one-line labels, check boxes and radio buttons of a dialog laid out in fixed
// places the width their texts need: each widens into the free room on its right, and the
// controls after it on its row move right when the row still fits the dialog's group.
void FitTextsToTheirPlaces(wxWindow* dialog);

// The height `text` needs wrapped in `width` (at least one line).
int WrappedTextHeight(const wxWindow& window, const wxString& text, int width);

// Loads the camera dialogs' layout resources once (idempotent).
void LoadCameraDialogTemplates();

}  // namespace lumavist::camerapane
