// The white-balance groups of the UVC camera families: vreld and nxp (two gains, template
// 1373), his (three gains, template 1607) and quib (three gains, template 1647). Each is a
// mode (global auto, manual, region) and gain sliders; the region mode switches on the
// live window's white-balance rectangle, and a poll shows the gains the camera then sets.
#pragma once

#include <cstdint>

#include <wx/timer.h>

#include "camerapane/camera_dialogs.h"

namespace lumavist::camerapane {

class CameraDialogMakers;

// Control ids the family white-balance groups share.
struct FamilyWbIds {
  static constexpr int kGlobalAuto = 1162, kManual = 1461, kRoi = 1463, kDefaults = 1164, kWhiteBalance = 1158;
  static constexpr int kRed = 1451, kGreen = 1452, kBlue = 1453;
  static constexpr int kRedText = 1454, kGreenText = 1455, kBlueText = 1456;
};

// White-balance modes of the family properties.
inline constexpr std::int32_t kFamilyWbManual = 0, kFamilyWbGlobalAuto = 1, kFamilyWbRegion = 2,
                              kQuibWbRegionOnce = 3;

// Loads the three layouts once.
void LoadFamilyWbTemplates();

// vreld, nxp and his: the families are told by the context's flags, a green slider by the
// template (1607).
class CCameraWBVreldHisBaseDlg : public CCameraBaseDlg, protected FamilyWbIds {
 public:
  using Ids = FamilyWbIds;
  CCameraWBVreldHisBaseDlg(const CameraPaneContext& context, int templateId);
  wxString GetTemplateName() const override { return "IDD_CAMERAWB"; }
  wxString LayoutName() const override { return wxString::Format("IDD_CAMERAWB_%d", templateId_); }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void OnPeriodicUpdate() override;

  void OnGlobalAuto();
  void OnManual();
  void OnRoi();
  void OnWhiteBalance();
  void OnDefaults();
  void OnGainScrolled(int control, int position);
  void OnGainReleased(int control);
  // The timers' poll decision, and the read of the gains it leads to.
  void PollIfDue();
  void PollGains();

  std::int32_t Red() const { return red_; }
  std::int32_t Green() const { return green_; }
  std::int32_t Blue() const { return blue_; }

 private:
  bool Served() const;
  bool Vreld() const;
  bool ThreeGains() const { return templateId_ == 1607; }
  void WriteNxpGains();
  void ShowGain(int slider, int text, std::int32_t value);
  void ShowMode(std::int32_t mode);
  void EnableForMode(std::int32_t mode);
  // Writes a white-balance mode to the camera of this family.
  void PutMode(std::int32_t mode);
  // A mode radio chosen: the camera takes it, the controls and the pane follow.
  void ChooseMode(std::int32_t mode);
  void DisableAll();
  const int templateId_;
  wxTimer first_, poll_;
  std::int32_t red_ = 18, blue_ = 18, green_ = 18;
  std::int32_t redMin_ = 0, redMax_ = 0, redDef_ = 18;
  std::int32_t blueMin_ = 0, blueMax_ = 0, blueDef_ = 18;
  std::int32_t greenMin_ = 0, greenMax_ = 0, greenDef_ = 18;
  std::int32_t defaultMode_ = 1;
};

class CCameraWBVreldNxpDlg final : public CCameraWBVreldHisBaseDlg {
 public:
  explicit CCameraWBVreldNxpDlg(const CameraPaneContext& context);
};

class CCameraWBHisDlg final : public CCameraWBVreldHisBaseDlg {
 public:
  explicit CCameraWBHisDlg(const CameraPaneContext& context);
};

// quib: three gains 1 ... 255; the engine's white-balance notice also polls.
class CCameraWBQuibDlg final : public CCameraBaseDlg, protected FamilyWbIds {
 public:
  using Ids = FamilyWbIds;
  static constexpr std::int32_t kDefaultRed = 128, kDefaultGreen = 64, kDefaultBlue = 128;
  explicit CCameraWBQuibDlg(const CameraPaneContext& context);
  wxString GetTemplateName() const override { return "IDD_CAMERAWB"; }
  wxString LayoutName() const override { return "IDD_CAMERAWB_1647"; }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnDeviceNotice(std::uint32_t bit) override;

  void OnGlobalAuto();
  void OnManual();
  void OnRoi();
  void OnWhiteBalance();
  void OnDefaults();
  void OnGainScrolled(int control, int position);
  void OnTimer();
  void PollGains();

  std::int32_t Red() const { return red_; }
  std::int32_t Green() const { return green_; }
  std::int32_t Blue() const { return blue_; }

 private:
  bool Quib() const;
  void ShowGain(int slider, int text, std::int32_t value);
  wxTimer timer_;
  std::int32_t red_ = 128, blue_ = 128, green_ = 64;
};

void RegisterFamilyWbDialogs(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
