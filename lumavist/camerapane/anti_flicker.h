// The anti-flicker group: the frequency of the mains-powered light (50 Hz, 60 Hz or direct
// current), so that the exposure keeps to whole periods of it. After a change the exposure
// group re-reads the exposure, which the camera may have rounded to the new period.
#pragma once

#include <cstdint>
#include <optional>

#include "camerapane/camera_dialogs.h"
#include "camerapane/exposure_logic.h"

namespace lumavist::camerapane {

inline constexpr int kIdFlicker50 = 1124, kIdFlicker60 = 1127, kIdFlickerDc = 1121, kIdFlickerText = 1104;

// What both anti-flicker dialogs share: the radios and the exposure dialog they notify.
class CAntiFlickerBaseDlg : public CCameraBaseDlg {
 public:
  wxString GetTemplateName() const override { return "IDD_CAMERALS"; }
  void PrepareControls() override;
  // The radio checked now (nullopt: none).
  std::optional<Flicker> Checked() const;
  bool RadiosEnabled() const;
  // What a click on a radio does.
  virtual void OnRadio(Flicker state) = 0;

 protected:
  explicit CAntiFlickerBaseDlg(const CameraPaneContext& context);
  void ShowState(std::optional<Flicker> state);
  void EnableRadios(bool on);
  // Posts "exposure changed" (1 re-read, 2 auto exposure on again) to the exposure dialog the
  // pane's group list names for this dialog.
  void NotifyExposure(int what, bool libraryGroup) const;
};

// Camera-library cameras (template 443, with its description).
class CCameraLsDlg final : public CAntiFlickerBaseDlg {
 public:
  explicit CCameraLsDlg(const CameraPaneContext& context);
  wxString LayoutName() const override { return "IDD_CAMERALS_443"; }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t) override { RefreshFromCamera(); }
  void OnRadio(Flicker state) override;
  // The description wraps at its width, and the dialog grows to show every line.
  void Relayout() override;

 protected:
  bool WrapsOwnTexts() const override { return true; }

 private:
  void WrapDescription();
  wxString description_;  // as translated, before wrapping
};

// UVC and DirectShow family cameras and network cameras (template 1281).
class CCameraLsUvcDlg final : public CAntiFlickerBaseDlg {
 public:
  explicit CCameraLsUvcDlg(const CameraPaneContext& context) : CAntiFlickerBaseDlg(context) {}
  wxString LayoutName() const override { return "IDD_CAMERALS_1281"; }
  void RefreshFromCamera() override;
  void OnStateMask(bool set, std::uint32_t bits) override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void OnCameraParam(std::int64_t id, std::int64_t value) override { OnFlickerNetworkParam(id, value); }
  void OnRadio(Flicker state) override;
  void OnFlickerNetworkParam(std::int64_t id, std::int64_t value);

 private:
  // The kind-3 value and whether it was read (withRange: the power-line range must be read too).
  std::optional<Flicker> ReadUvc(bool withRange, bool& read) const;
};

// The anti-flicker description of template 443.
extern const char* const kAntiFlickerDescription;

}  // namespace lumavist::camerapane
