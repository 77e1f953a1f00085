// The exposure and gain group of camera-library cameras and network cameras: auto exposure
// and its target, the exposure time on a cube-root slider with its exact text, the gain on
// a linear slider with its text in the user's unit, Defaults and (camera library) the
// auto-exposure options. It writes every change to the camera, follows what the camera does
// by itself, and suspends auto exposure while live stitching or extended depth of field runs.
#pragma once

#include <cstdint>
#include <optional>

#include <wx/control.h>
#include <wx/event.h>

#include "camerapane/camera_dialogs.h"
#include "camerapane/exposure_services.h"

class wxCheckBox;
class wxSlider;
class wxStaticText;

namespace vondra {
class ICam;
}

namespace lumavist::camerapane {

// "Exposure changed" (1182) for an exposure dialog: the event's int is 0 (full refresh),
// 1 (exposure and gain only) or 2 (switch auto exposure on again).
wxDECLARE_EVENT(EVT_EXPOSURE_CHANGED, wxThreadEvent);
// Queues the notice on `dialog` (any thread).
void PostExposureChanged(wxEvtHandler* dialog, int what);

// Dialogs that take the camera library's exposure notices. The callback runs on the
// library's threads; it only queues a notice for a dialog that is still registered.
class ExposureNoticeRegistry {
 public:
  // The context to hand the library for `dialog`.
  static void* Register(wxEvtHandler* dialog);
  // After this returns no notice reaches the dialog of `context`.
  static void Unregister(void* context);
  // The function handed to put_ExpoCallback.
  static void Callback(void* context);
};

// A value text that shows a push button while the mouse is over it; a click opens the
// value's dialog (a button event with its id).
class CExposureButton final : public wxControl {
 public:
  CExposureButton(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
  void SetLabel(const wxString& label) override;
  bool Hovering() const { return hovering_; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnClick(wxMouseEvent& event);
  wxSize DoGetBestSize() const override;
  bool hovering_ = false;
};

// Puts a value button where the layout holds the placeholder of `id`: a child of the
// dialog itself, so that the dialog's anchors move and size the button the user sees.
// Null when the layout has no such placeholder.
CExposureButton* PlaceValueButton(wxWindow* dialog, int id);

// Settings of the profile that suspend auto exposure ("Stitch"/"Edf", "DisableAutoExpo").
struct SuspendRule {
  bool stitch = true;
  bool edf = true;
};
// Whether the pane's state mask asks for auto exposure to be suspended.
bool SuspensionWanted(std::uint32_t stateMask, const SuspendRule& rule);

// What the exposure groups share with the pane: the environment's services, the profile,
// the network parameters and the modal run.
class ExposureGroupAccess {
 public:
  explicit ExposureGroupAccess(const CameraPaneContext& context) : context_(context) {}
  void SetPaneWindow(const CameraPaneWindow* pane) { pane_ = pane; }
  const ExposureServices& Services() const;
  const settings::Profile* Profile() const;
  std::int32_t GainShowMode() const;
  SuspendRule Suspension() const;
  HRESULT GetParam(std::uint32_t id, std::int32_t* value) const;
  HRESULT PutParam(std::uint32_t id, std::int32_t value) const;
  int RunModal(wxDialog& dialog) const;
  vondra::ICam* LibraryCamera() const;

 private:
  const CameraPaneContext& context_;
  const CameraPaneWindow* pane_ = nullptr;
};

class CCameraExposureBaseDlg : public CCameraBaseDlg, public ExposureSetter, public GainShower {
 public:
  static constexpr int kIdAuto = 1129, kIdTargetLabel = 1141, kIdTarget = 1132, kIdTargetValue = 1139,
                       kIdExposure = 1137, kIdExposureText = 1144, kIdGain = 1142, kIdGainText = 1157,
                       kIdDefaults = 1316, kIdOptions = 1092;
  ~CCameraExposureBaseDlg() override;

  wxString GetTemplateName() const override { return "IDD_CAMERAEXPOSURE"; }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void ResetCamera() override;
  void RefreshFromCamera() override;
  void OnStateMask(bool set, std::uint32_t bits) override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void OnCameraParam(std::int64_t id, std::int64_t value) override { OnNetworkParam(id, value); }

  bool AutoExposureOn() const override;
  void SetAutoExposure(bool on) override;
  void ApplyExposureAndGain(std::uint32_t time, std::uint16_t gain) override;
  bool ShowsGain() const override { return true; }
  void ShowGain(std::uint16_t gain) override;

  // What the controls do.
  void OnAutoExposureClicked();
  void OnTargetScrolled(int position);
  void OnExposureScrolled(int position);
  void OnGainScrolled(int position);
  void OnSliderReleased(int sliderId);
  void OnExposureButton();
  void OnGainButton();
  void OnDefaults();
  void OnOptions();
  void OnExposureChanged(int what);
  void OnNetworkParam(std::int64_t id, std::int64_t value);

  // Inspection.
  std::uint32_t CurrentExposure() const { return current_; }
  std::uint32_t ExposureMinimum() const { return expMin_; }
  std::uint32_t ExposureMaximum() const { return expMax_; }
  bool Suspended() const { return suspended_; }
  bool ControlsActive() const { return active_; }
  bool ExposurePending() const { return expPending_; }

 protected:
  CCameraExposureBaseDlg(const CameraPaneContext& context, bool withOptions);

 private:
  bool IsNetwork() const { return context_.kind == kKindNetwork && context_.camera; }
  bool TargetViaParam17() const;
  bool NoParam17() const;
  std::uint32_t TargetParam() const;
  void ReadRanges();
  void RefreshExposureDisplay();
  void ApplyAutoExposureState(bool on);
  void UpdatePolicyEnabling();
  void NotifyExposureProgress(std::uint32_t previous);
  std::uint32_t RealExposure() const;
  void SetTarget(int value);
  void FitValueButtons();
  void EnableId(int id, bool on);
  bool Checked(int id) const;
  void SetChecked(int id, bool on);
  wxSlider* Slider(int id) const;
  void SetSliderRange(int id, int low, int high);
  void SetSlider(int id, int value);

  ExposureGroupAccess access_;
  bool withOptions_;
  std::uint16_t gainMin_ = 0, gainMax_ = 0, gainDef_ = 0;
  std::uint32_t expMin_ = 0, expMax_ = 0, expDef_ = 0;
  std::uint32_t current_ = 0, shown_ = 0;
  bool suspended_ = false;
  bool gainPending_ = false, expPending_ = false, targetPending_ = false;
  bool active_ = false;
  void* noticeContext_ = nullptr;
  std::optional<AnchorRect> savedExposureRect_, savedGainRect_;
};

// Camera-library cameras (template 125, with "Options...").
class CCameraExposureDlg final : public CCameraExposureBaseDlg {
 public:
  explicit CCameraExposureDlg(const CameraPaneContext& context);
  wxString LayoutName() const override { return "IDD_CAMERAEXPOSURE_125"; }
};

// Network cameras (template 1736).
class CCameraExposureTarnelmDlg final : public CCameraExposureBaseDlg {
 public:
  explicit CCameraExposureTarnelmDlg(const CameraPaneContext& context);
  wxString LayoutName() const override { return "IDD_CAMERAEXPOSURE_1736"; }
};

// Loads the exposure and anti-flicker groups' layouts once.
void LoadExposureGroupTemplates();

}  // namespace lumavist::camerapane
