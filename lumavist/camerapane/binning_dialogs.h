// The sampling (bin or skip), sensor readout, and digital and hardware binning groups. A
// binning change that alters the picture goes through the live window, which follows it with
// its size, rulers and calibration.
#pragma once

#include <cstdint>

#include "camerapane/option_dialog_base.h"

namespace lumavist::camerapane {

// Bin (1394) or skip (1395): a camera-library camera's mode, or network parameter 13.
class CCameraSampleDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdFirst = 1394, kIdSecond = 1395;
  explicit CCameraSampleDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERASAMPLE"; }
  const char* LayoutSuffix() const override { return "SAMPLE"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t) override { RefreshFromCamera(); }
  void OnCameraParam(std::int64_t id, std::int64_t value) override;
  void Choose(std::int32_t mode);

 private:
  bool Network() const;
};

// Integrate while reading (0) or then reading (1): option 105.
class CCameraReadoutDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdFirst = 1394, kIdSecond = 1395;
  explicit CCameraReadoutDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERAREADOUT"; }
  const char* LayoutSuffix() const override { return "READOUT"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t) override { RefreshFromCamera(); }
  void Choose(std::int32_t mode);
};

// Digital binning (option 23, through the live window) or the camera's hardware binning.
class CCameraBinDlg : public COptionDlgBase {
 public:
  static constexpr int kIdMethod = 1143, kIdNumber = 1147;
  CCameraBinDlg(const CameraPaneContext& c, bool digital);
  wxString GetTemplateName() const override { return "IDD_CAMERABIN"; }
  const char* LayoutSuffix() const override { return "BIN"; }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnStateMask(bool set, std::uint32_t bits) override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void OnMethodChosen();
  void OnNumberChosen();

 private:
  bool HardwareUsable() const;
  void ApplyDigital(bool forced, std::int32_t value);
  bool digital_;
};
class CCameraDigitalBinDlg final : public CCameraBinDlg {
 public:
  explicit CCameraDigitalBinDlg(const CameraPaneContext& c) : CCameraBinDlg(c, true) {}
};
class CCameraHardwareBinDlg final : public CCameraBinDlg {
 public:
  explicit CCameraHardwareBinDlg(const CameraPaneContext& c) : CCameraBinDlg(c, false) {}
};

// A hardware binning value as the camera names it ("2x2") shown with `mul` for the x.
wxString BinningValueText(const char* value, const wxString& mul);
// "%dx%d" parsed; false when either number is missing.
bool ParseBinningValue(const char* value, int& x, int& y);

void RegisterBinningDialogs(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
