// The exposure groups of the cameras the capture engine drives: plain UVC cameras (and
// network cameras that behave like them), and the camera families vreld, nxp/his and quib.
// A one-second timer follows what the camera's own automatic control does.
#pragma once

#include <cstdint>

#include <wx/timer.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_dialogs.h"
#include "camerapane/exposure_group.h"

namespace lumavist::camerapane {

// The stitching and extended-depth-of-field rule for an exposure dialog: what to do with
// auto exposure when the pane's state `bits` changed.
enum class SuspendStep { None, SwitchOff, SwitchOn };
SuspendStep SuspensionStepFor(std::uint32_t bits, std::uint32_t stateMask, const SuspendRule& rule, bool autoOn,
                              bool suspended);

// Plain UVC and DirectShow cameras (exposure in base-2 logarithms of seconds) and network
// UVC cameras (microseconds on the cube-root scale). Template 1283.
class CCameraExposureUvcDlg final : public CCameraBaseDlg {
 public:
  static constexpr int kIdAuto = 1129, kIdLowLight = 1411, kIdExposure = 1137, kIdExposureText = 1144,
                       kIdGain = 1142, kIdGainText = 1157, kIdDefaults = 1316;
  explicit CCameraExposureUvcDlg(const CameraPaneContext& context);
  wxString GetTemplateName() const override { return "IDD_CAMERAEXPOSURE"; }
  wxString LayoutName() const override { return "IDD_CAMERAEXPOSURE_1283"; }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnStateMask(bool set, std::uint32_t bits) override;
  void OnCameraParam(std::int64_t id, std::int64_t value) override { OnUvcNetworkParam(id, value); }

  void OnAutoExposureClicked();
  void OnLowLightClicked();
  void OnDefaults();
  void OnExposureScrolled(int position);
  void OnGainScrolled(int position);
  void OnSliderReleased(int sliderId);
  // Timer 1: follows the camera's own changes.
  void PollUvc();
  void OnUvcNetworkParam(std::int64_t id, std::int64_t value);

  bool ExposureSupported() const { return expSupported_; }
  bool GainSupported() const { return gainSupported_; }
  std::int32_t CurrentExposure() const { return current_; }
  bool Suspended() const { return suspended_; }

 private:
  bool IsPlainUvc() const;
  bool IsNetwork() const { return context_.kind == kKindNetwork && context_.camera; }
  void ReadUvcState();
  void ReadNetworkUvcState();
  void ShowUvcExposure();
  void ShowUvcGain(std::int32_t gain);
  void ShowAndEnable(bool autoOn, bool lowLight, std::int32_t gain);
  void Clear();
  ExposureGroupAccess access_;
  wxTimer timer_;
  std::int32_t gainMin_ = 0, gainMax_ = 0, gainDef_ = 0;
  std::int32_t expMin_ = 0, expMax_ = 0, expDef_ = 0;
  std::int32_t current_ = 0;
  bool expSupported_ = false, gainSupported_ = false, lowLightSupported_ = false;
  bool gainPending_ = false, expPending_ = false, suspended_ = false;
};

// The DirectShow families vreld, nxp/his and quib. Template 501.
class CCameraExposureVreldHisQuibDlg final : public CCameraBaseDlg, public ExposureSetter {
 public:
  using Ids = CCameraExposureBaseDlg;
  explicit CCameraExposureVreldHisQuibDlg(const CameraPaneContext& context);
  ~CCameraExposureVreldHisQuibDlg() override;
  wxString GetTemplateName() const override { return "IDD_CAMERAEXPOSURE"; }
  wxString LayoutName() const override { return "IDD_CAMERAEXPOSURE_501"; }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnStateMask(bool set, std::uint32_t bits) override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  // A group opened or closed: the values the camera's automatic control set show at once.
  void OnPeriodicUpdate() override { PollFamilyValues(); }

  bool AutoExposureOn() const override;
  void SetAutoExposure(bool on) override;
  void ApplyExposureAndGain(std::uint32_t time, std::uint16_t gain) override;

  void OnAutoExposureClicked();
  void OnDefaults();
  void OnExposureScrolled(int position);
  void OnGainScrolled(int position);
  void OnTargetScrolled(int position);
  void OnSliderReleased(int sliderId);
  void OnExposureButton();
  void OnGainButton();
  // Timer 1 while auto exposure runs.
  void PollFamilyValues();

  std::int32_t CurrentExposure() const { return current_; }
  std::int32_t CurrentGain() const { return gain_; }
  std::int32_t ExposureMinimum() const { return expMin_; }
  std::int32_t ExposureMaximum() const { return expMax_; }
  bool Suspended() const { return suspended_; }

 private:
  bool Vreld() const { return context_.kind == kKindUvc && (context_.familyFlags & access::kFamilyVreld); }
  bool Nxp() const { return context_.kind == kKindUvc && (context_.familyFlags & access::kFamilyNxp); }
  bool Quib() const { return context_.kind == kKindUvc && (context_.familyFlags & access::kFamilyQuib); }
  bool Served() const { return Vreld() || Nxp() || Quib(); }
  void ReadVreld();
  void ReadNxpQuib();
  void ShowFamilyExposure();
  void ShowFamilyGain();
  void EnableForAuto(bool on);
  void SetExposureSlider();
  void WriteExposure();
  void WriteGain();
  void SetTarget(int value);
  ExposureGroupAccess access_;
  wxTimer timer_;
  std::int32_t current_ = 0, gain_ = 0;
  std::int32_t expMin_ = 0, expMax_ = 0, expDef_ = 0;
  std::int32_t gainMin_ = 0, gainMax_ = 0, gainDef_ = 0;
  std::int32_t aeDefault_ = 0;
  bool suspended_ = false;
};

}  // namespace lumavist::camerapane
