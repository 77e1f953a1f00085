// The sensor-option groups of camera-library cameras: correlated double sampling, the
// shutter, dynamic defect correction, the voltage bias, the sensor's HDR combination and
// the sensor lanes. Each fronts one or two options; the camera holds every value.
#pragma once

#include <cstdint>

#include "camerapane/group_messages.h"
#include "camerapane/option_dialog_base.h"

namespace lumavist::camerapane {

// Option codes of these groups.
inline constexpr std::uint32_t kOptionCds = 110, kOptionAntiShutter = 75, kOptionShutterMode = 58,
                               kOptionMechanicalShutter = 118, kOptionDynamicDefect = 86, kOptionVoltageBiasRange = 128,
                               kOptionVoltageBias = 127, kOptionHdrKb = 87, kOptionHdrThreshold = 88, kOptionLane = 126;
// Dynamic defect: dead threshold in bits 16..31, hot in bits 0..15; defaults 90 and 90.
inline constexpr std::int32_t kDynamicDefectDefault = 0x005A005A;
// Lane queries: the number of choices, and the value of choice i (base + i).
inline constexpr std::uint32_t kLaneCountQuery = 0xFF000000u, kLaneValueQuery = 0xFE000000u;

// Shifting as unsigned brings in zeros instead of copies of the sign bit, so the result is 0 to
// 65535 and not negative: 0x005A0032 gives 90 and -1 gives 65535.
constexpr std::int32_t HighHalf(std::int32_t v) { return static_cast<std::int32_t>((static_cast<std::uint32_t>(v) >> 16) & 0xFFFF); }
// Also 0 to 65535: 0x005A0032 gives 50.
constexpr std::int32_t LowHalf(std::int32_t v) { return v & 0xFFFF; }
// Replaces bits 16 to 31 and keeps the rest; bits of high above its lowest 16 are dropped. The
// work is done unsigned because high may reach the sign bit. A high of 25500 (0x639C) put into 10
// gives 0x639C000A.
constexpr std::int32_t WithHigh(std::int32_t v, std::int32_t high) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) | (static_cast<std::uint32_t>(v) & 0xFFFF));
}
// The counterpart for bits 0 to 15: 50 put into 0x005A005A gives 0x005A0032, with the upper half
// untouched.
constexpr std::int32_t WithLow(std::int32_t v, std::int32_t low) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(v) & 0xFFFF0000u) | static_cast<std::uint32_t>(low & 0xFFFF));
}
// "%.2f" of hundredths.
wxString Hundredths(std::int32_t v);

// One slider from 0 to 100 on one option, where 0 is the off state.
class CCameraCdsDlg final : public COptionDlgBase {
 public:
  // These numbers must match the object names in the panel template. They are unique only within
  // one panel; other dialogs here reuse 1409, 1141 and 1092.
  static constexpr int kIdSlider = 1409, kIdValue = 1552, kIdLeft = 1141, kIdRight = 1698, kIdDisable = 1092,
                       kIdDefaults = 1101;
  explicit CCameraCdsDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERACDS"; }
  const char* LayoutSuffix() const override { return "CDS"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  // A reload repeats the whole refresh, so here the enabled state follows the new read as well as
  // the value.
  void OnSettingsReloaded(std::uint8_t) override { RefreshFromCamera(); }
  void OnMoved();
  void OnDisable();
  void OnDefaults();
};

// Besides being an option dialog it receives camera messages, because the mechanical shutter can
// change without this group's doing.
class CCameraShutterDlg final : public COptionDlgBase, public CameraMessageTarget {
 public:
  static constexpr int kIdAntiShutter = 1059, kIdMode = 1152, kIdMechanical = 1156, kIdDefaults = 1352;
  explicit CCameraShutterDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERAMISC"; }
  const char* LayoutSuffix() const override { return "SHUTTER"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  // Message 1183 (the dark-field group opened or closed the shutter): shows it again.
  void OnCameraMessage(unsigned msg, std::intptr_t wParam) override;
  void OnMechanicalShutterChanged();
  void OnAntiShutter();
  void OnMode();
  void OnMechanical();
  void OnDefaults();

 private:
  // Set by RefreshFromCamera and false until then, so OnMode writes nothing before the first
  // refresh. It also tells whether the mode list has two real choices or one fixed entry.
  bool modeSupported_ = false;
};

// Both sliders edit halves of a single option, so each write carries both thresholds.
class CCameraDynamicDefectDlg final : public COptionDlgBase {
 public:
  using COptionDlgBase::Show;  // the window's own beside the private Show(value)
  static constexpr int kIdDead = 1409, kIdHot = 1646, kIdDeadText = 1141, kIdHotText = 1177, kIdDisable = 1092,
                       kIdDefaults = 1101;
  explicit CCameraDynamicDefectDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERADYNAMIC_DEFECT"; }
  const char* LayoutSuffix() const override { return "DD"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  // hot selects the low half of the option, otherwise the dead threshold in the high half is
  // changed.
  void OnMoved(bool hot);
  void OnDisable();
  void OnDefaults();

 private:
  // Chosen by argument type: an int, as in OnDisable's Show(0), comes here, while a bool goes to
  // the window's own Show and changes visibility.
  void Show(std::int32_t value);
};

// The slider has no fixed limits; they are read from the camera at each refresh.
class CCameraVoltageBiasDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdSlider = 1409, kIdMin = 1177, kIdValue = 1182, kIdMax = 1141, kIdDefaults = 1092;
  explicit CCameraVoltageBiasDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERAVOLTAGE_BIAS"; }
  const char* LayoutSuffix() const override { return "VB"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void OnMoved();
  void OnDefaults();
};

// K and B are the high and low halves of one option, and the threshold is an option of its own.
class CCameraHdrDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdK = 1409, kIdKText = 1141, kIdB = 1646, kIdBText = 1177, kIdThreshold = 1729,
                       kIdThresholdText = 1182, kIdDefaults = 1092;
  explicit CCameraHdrDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERAHDR"; }
  const char* LayoutSuffix() const override { return "HDR"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  // Takes the id of the slider that moved; any id other than the threshold's or K's is treated as
  // B.
  void OnMoved(int id);
  void OnDefaults();
};

// The list is filled from the camera, and the position of an entry, not its text, is the option's
// value.
class CCameraLaneDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdList = 1143;
  explicit CCameraLaneDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERALANE"; }
  const char* LayoutSuffix() const override { return "LANE"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void OnChosen();
};

// Adds a maker for each of the six dialog classes above. No dialog is built until a maker is
// called.
void RegisterSensorDialogs(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
