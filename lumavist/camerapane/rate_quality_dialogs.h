// The frame-rate, bandwidth and image-quality groups: live speed, precise frame rate (with
// or without a bandwidth limit), overclock, the bandwidth of network and his cameras, light
// source, black level, sharpening and noise reduction. Each moves one or a few camera values
// with track bars and reads them back after a preset or the defaults were loaded.
#pragma once

#include <cstdint>

#include <wx/timer.h>

#include "camerapane/group_messages.h"
#include "camerapane/option_dialog_base.h"

namespace lumavist::camerapane {

// Control ids these groups share.
inline constexpr int kIdRateSlider = 1409, kIdRateSlider2 = 1646, kIdRateSlider3 = 1729;

// The speed of a camera without the precise frame rate.
class CCameraSpeedDlg final : public COptionDlgBase {
 public:
  explicit CCameraSpeedDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERASPEED"; }
  const char* LayoutSuffix() const override { return "SPEED"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t flag) override;

 private:
  bool Usable() const;
};

// The precise frame rate (tenths of a frame per second), and with `bandwidth` its limit.
class CCameraFramerateDlg : public COptionDlgBase, public CameraMessageTarget {
 public:
  static constexpr int kIdRate = 1141, kIdBandwidth = 1177, kIdRange = 1182;
  CCameraFramerateDlg(const CameraPaneContext& c, bool bandwidth);
  wxString GetTemplateName() const override { return "IDD_CAMERASPEED"; }
  const char* LayoutSuffix() const override { return bandwidth_ ? "PRECISE" : "FRAMERATE"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnStateMask(bool set, std::uint32_t bits) override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  // 1130: the range is read again.
  void OnCameraMessage(unsigned msg, std::intptr_t wParam) override;

 private:
  bool Usable() const;
  bool bandwidth_;
};
class CCameraPreciseDlg final : public CCameraFramerateDlg {
 public:
  explicit CCameraPreciseDlg(const CameraPaneContext& c) : CCameraFramerateDlg(c, true) {}
};

class CCameraOverclockDlg final : public COptionDlgBase {
 public:
  explicit CCameraOverclockDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERAOVERCLOCK"; }
  const char* LayoutSuffix() const override { return "OC"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t flag) override;
};

// The bandwidth of a network camera (parameter 15, 1/1024 Mbit/s) or a his camera (property 50).
class CCameraBpsDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdMin = 1337, kIdMax = 1341, kIdValue = 1576, kIdDefaults = 1344;
  explicit CCameraBpsDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERASPEED"; }
  const char* LayoutSuffix() const override { return "BPS"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void OnCameraParam(std::int64_t id, std::int64_t value) override;
  void OnDefaults();
  void OnReleased();

 private:
  bool Network() const;
  bool His() const;
  wxString ValueText(std::int32_t v) const;
  bool dragging_ = false;
};

class CCameraLightSourceDlg final : public COptionDlgBase {
 public:
  using COptionDlgBase::Show;  // the window's own beside the private Show(value)
  static constexpr int kIdValue = 1576;
  explicit CCameraLightSourceDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERALIGHTSOURCE"; }
  const char* LayoutSuffix() const override { return "LS"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void OnCameraParam(std::int64_t id, std::int64_t value) override;
  // The engine cameras' value is polled (once a second while the group is open).
  void Poll();
  void OnReleased();

 private:
  bool Supported() const;
  bool ReadEngine(std::int32_t& v) const;
  void Show(std::int32_t v);
  std::int32_t last_ = -1;
  bool dragging_ = false;
  wxTimer timer_;
};

class CCameraBlackLevelDlg final : public COptionDlgBase, public CameraMessageTarget {
 public:
  static constexpr int kIdValue = 1552, kIdMax = 1698;
  explicit CCameraBlackLevelDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERABLACKLEVEL"; }
  const char* LayoutSuffix() const override { return "BL"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t) override { RefreshFromCamera(); }
  void OnCameraMessage(unsigned msg, std::intptr_t) override {
    if (msg == kMsgFormatChanged) RefreshFromCamera();
  }
};

// Sharpening: strength, radius and threshold packed into option 30.
class CCameraUsmDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdStrength = 1141, kIdRadius = 1177, kIdThreshold = 1182, kIdDefaults = 1352;
  explicit CCameraUsmDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERAUSM"; }
  const char* LayoutSuffix() const override { return "USM"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t) override { RefreshFromCamera(); }
  void OnDefaults();

 private:
  void Moved();
  void ShowValues(std::int32_t packed);
};

class CCameraNrDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdMin = 1141, kIdValue = 1552, kIdMax = 1698;
  explicit CCameraNrDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERANR"; }
  const char* LayoutSuffix() const override { return "NR"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t) override { RefreshFromCamera(); }
};

// Registers the groups of this file.
void RegisterRateQualityDialogs(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
