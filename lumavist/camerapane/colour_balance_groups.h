// The white-balance, black-balance and colour-adjustment groups of camera-library cameras
// (temperature and tint, or RGB gains; offsets; hue, saturation, brightness, contrast and
// gamma) and of network cameras that balance by temperature and tint. One-push balances
// end on a camera-library thread; their completion is queued to the group and read back
// from the camera.
#pragma once

#include <cstdint>
#include <optional>

#include "camerapane/camera_dialogs.h"
#include "camerapane/group_messages.h"

#include <wx/timer.h>

namespace vondra {
class ICam;
}
namespace lumavist::settings {
class Profile;
}

namespace lumavist::camerapane {

struct NetworkCameraCalls;

struct BalanceIds {
  static constexpr int kContinuous = 1059, kAutoCheck = 1347, kOnce = 1158, kDefaults = 1164, kOptions = 1092;
  static constexpr int kTemp = 1170, kTempText = 1180, kTint = 1183, kTintText = 1188;
  static constexpr int kRed = 1451, kGreen = 1452, kBlue = 1453;
  static constexpr int kRedText = 1454, kGreenText = 1455, kBlueText = 1456;
  static constexpr int kBlackBalance = 1566, kAbbDefaults = 1568;
};

// Temperature and tint: ranges, defaults.
inline constexpr std::int32_t kTempMin = 2000, kTempMax = 15000, kTintMin = 200, kTintMax = 2500;
inline constexpr std::int32_t kTempDefault = 6503, kTintDefault = 1000;
// Continuous auto white balance: the interval in ms, kept in "CameraWB"/"AwbContinous".
inline constexpr std::int32_t kAwbIntervalMin = 100, kAwbIntervalMax = 600000, kAwbIntervalDefault = 1000;
constexpr std::int32_t ClampAwbInterval(std::int64_t v) {
  return static_cast<std::int32_t>(v < kAwbIntervalMin ? kAwbIntervalMin : v > kAwbIntervalMax ? kAwbIntervalMax : v);
}
// The black-balance slider maximum: 255 for 8-bit output, else by the camera's bit depth.
std::int32_t BlackBalanceMaximum(bool highBitDepth, std::int32_t maxBitDepth);
// What the interval field of the option dialog holds: the interval, or the message key
// that refuses it ("ids_inputv" not a number, "ids_outofrange" outside 100 ... 600000).
struct IntervalEntry {
  std::optional<std::int32_t> interval;
  const char* refusal = nullptr;
};
IntervalEntry ParseAwbInterval(const wxString& text);
// The interval dialog of continuous auto white balance: the interval the camera runs (or
// the stored one) offered; on OK stored, and given to the camera when continuous mode is on.
void ShowWbOptions(wxWindow* parent, vondra::ICam* cam, const settings::Profile* profile, bool continuousOn);

// The base of the groups of this file: the camera object, the completion notices, and the
// three-button row that shares the pane's growth in thirds.
class CBalanceGroupDlg : public CCameraBaseDlg, protected BalanceIds {
 public:
  using Ids = BalanceIds;
  CBalanceGroupDlg(const CameraPaneContext& context, int templateId);
  ~CBalanceGroupDlg() override;
  wxString LayoutName() const override;
  int TemplateId() const { return templateId_; }

 protected:
  vondra::ICam* Cam() const;
  bool Colour() const { return context_.capabilities.Has(kColorMode); }
  // The context a one-push call hands the library; its completion calls OnOnePushDone on
  // the user-interface thread (never after the group is gone).
  void* NoticeContext();
  virtual void OnOnePushDone() {}
  // The Once, Defaults and Options... buttons widened and moved by a third of the growth.
  void PlaceThreeButtons();
  const NetworkCameraCalls& Net() const;

 private:
  const int templateId_;
  void* notice_ = nullptr;
};

// Temperature and tint (camera library in that mode, template 124; network cameras by one
// push, 1295, or by an automatic check box, 1299).
class CCameraWBBaseDlg : public CBalanceGroupDlg {
 public:
  CCameraWBBaseDlg(const CameraPaneContext& context, int templateId);
  wxString GetTemplateName() const override { return "IDD_CAMERAWB"; }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void OnCameraParam(std::int64_t id, std::int64_t value) override { OnNetParamChanged(id, value); }

  void OnOnce();
  void OnDefaults();
  void OnAutoCheck();
  void OnContinuousCheck();
  void OnOptions();
  void OnScrolled(int control);
  void OnReleased(int control);
  void OnNetParamChanged(std::int64_t id, std::int64_t value);
  bool Usable() const { return usable_; }
  bool Dragging(int control) const { return control == kTemp ? dragTemp_ : dragTint_; }

 protected:
  void UpdateControlStates();
  bool NetTempTint() const;
  bool ParamAvailable(std::uint32_t id) const;
  void ShowTempTint(std::int32_t temp, std::int32_t tint);
  void OnOnePushDone() override;

 private:
  bool usable_ = true;
  bool dragTemp_ = false, dragTint_ = false;
};

class CCameraWBTemptintDlg final : public CCameraWBBaseDlg {
 public:
  CCameraWBTemptintDlg(const CameraPaneContext& context, int templateId = 124);
  void RefreshFromCamera() override;
  void Relayout() override;
};

class CCameraNetOnceWBDlg final : public CCameraWBBaseDlg {
 public:
  explicit CCameraNetOnceWBDlg(const CameraPaneContext& context);
  void RefreshFromCamera() override;
};

class CCameraNetCheckWBDlg final : public CCameraWBBaseDlg {
 public:
  explicit CCameraNetCheckWBDlg(const CameraPaneContext& context);
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t flag) override;
};

// Three gains -127 ... 127 (camera library in the RGB-gain mode, template 1357).
class CCameraWBRgbgainDlg final : public CBalanceGroupDlg {
 public:
  explicit CCameraWBRgbgainDlg(const CameraPaneContext& context);
  wxString GetTemplateName() const override { return "IDD_CAMERAWB"; }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void Relayout() override;

  void OnOnce();
  void OnDefaults();
  void OnContinuousCheck();
  void OnScrolled(int control);

 private:
  bool Served() const;
  void ShowGains();
  void OnOnePushDone() override;
};

// Black offsets: three (colour, template 549) or one written to all three (mono, 550).
class CCameraAbbBaseDlg : public CBalanceGroupDlg, public CameraMessageTarget {
 public:
  CCameraAbbBaseDlg(const CameraPaneContext& context, bool colourVariant);
  wxString GetTemplateName() const override { return "IDD_CAMERAABB"; }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t) override { RefreshFromCamera(); }
  void OnCameraMessage(unsigned msg, std::intptr_t wParam) override;

  void OnBlackBalance();
  void OnDefaults();
  void OnScrolled(int control);
  std::int32_t Maximum() const { return maximum_; }

 private:
  bool Served() const { return Cam() != nullptr; }
  void ShowLevels(const std::uint16_t levels[3]);
  void OnOnePushDone() override;
  const bool colourVariant_;
  std::int32_t maximum_ = 255;
};

class CCameraAbbRgbDlg final : public CCameraAbbBaseDlg {
 public:
  explicit CCameraAbbRgbDlg(const CameraPaneContext& context) : CCameraAbbBaseDlg(context, true) {}
};
class CCameraAbbMonoDlg final : public CCameraAbbBaseDlg {
 public:
  explicit CCameraAbbMonoDlg(const CameraPaneContext& context) : CCameraAbbBaseDlg(context, false) {}
};

// Hue, saturation, brightness, contrast and gamma of camera-library and network cameras
// (template 441).
class CCameraHSBDlg final : public CBalanceGroupDlg {
 public:
  using CBalanceGroupDlg::Show;  // the window's own beside the private Show(property, value)
  enum Property { kHue, kSaturation, kBrightness, kContrast, kGamma, kPropertyCount };
  struct Row {
    int slider, text;
    std::uint32_t netParam;
    std::int32_t minimum, maximum, position;  // built-in range and position
  };
  static const Row kRows[kPropertyCount];
  static constexpr int kHsbDefaults = 1024;

  explicit CCameraHSBDlg(const CameraPaneContext& context);
  wxString GetTemplateName() const override { return "IDD_CAMERAHSB"; }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void OnCameraParam(std::int64_t id, std::int64_t value) override;

  void OnDefaults();
  void OnScrolled(int control);
  void OnReleased(int control);
  bool Dragging(Property p) const { return drag_[p]; }

 private:
  bool Network() const;
  bool Available(Property p) const;
  void Show(Property p, std::int32_t value);
  HRESULT Read(Property p, std::int32_t* value) const;
  HRESULT Write(Property p, std::int32_t value) const;
  bool drag_[kPropertyCount] = {};
};

// Hue, saturation, brightness, contrast and gamma of capture-engine cameras (template 1286):
// UVC cameras and the families nxp and quib through the video-processing interfaces, the his
// family through its properties; and of network cameras of the UVC kind. What a camera
// offers (its usable properties, their ranges and defaults) is read at each refresh.
class CCameraHSBUvcDlg final : public CBalanceGroupDlg {
 public:
  using CBalanceGroupDlg::Show;  // the window's own beside the private Show(property, value)
  using Property = CCameraHSBDlg::Property;
  explicit CCameraHSBUvcDlg(const CameraPaneContext& context);
  wxString GetTemplateName() const override { return "IDD_CAMERAHSB"; }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnStateMask(bool set, std::uint32_t bits) override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void OnCameraParam(std::int64_t id, std::int64_t value) override;

  void OnDefaults();
  void OnScrolled(int control);
  void OnReleased(int control);
  bool Usable(Property p) const { return usable_[p]; }
  std::int32_t RememberedDefault(Property p) const { return defaults_[p]; }

 private:
  bool Network() const;
  bool His() const;
  bool Engine() const;  // a capture-engine camera of this group's kind, his included
  void Show(Property p, std::int32_t value);
  void ReadEngine();
  bool usable_[CCameraHSBDlg::kPropertyCount] = {};
  std::int32_t defaults_[CCameraHSBDlg::kPropertyCount] = {};
  bool drag_[CCameraHSBDlg::kPropertyCount] = {};
};

// Saturation, contrast and gamma of the vreld family (template 502), on fixed ranges.
class CCameraHSBVreldDlg final : public CBalanceGroupDlg {
 public:
  struct Row {
    int slider, text;
    std::int32_t property, maximum, neutral;  // vreld property, range 0 ... maximum
  };
  static const Row kRows[3];
  explicit CCameraHSBVreldDlg(const CameraPaneContext& context);
  wxString GetTemplateName() const override { return "IDD_CAMERAHSB"; }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnStateMask(bool set, std::uint32_t bits) override;

  void OnDefaults();
  void OnScrolled(int control);

 private:
  bool Vreld() const;
  void Read();
};

// One colour temperature with an automatic switch: UVC cameras through the capture engine
// (template 1277), and network cameras of the UVC kind (parameters 4 and 12). The camera's
// own switch is polled every second.
class CCameraWBUvcDlg final : public CBalanceGroupDlg {
 public:
  explicit CCameraWBUvcDlg(const CameraPaneContext& context);
  wxString GetTemplateName() const override { return "IDD_CAMERAWB"; }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnStateMask(bool set, std::uint32_t bits) override;
  // A network camera's new temperature, unless the user holds the slider.
  void OnCameraParam(std::int64_t id, std::int64_t value) override;

  void OnAutoCheck();
  void OnDefaults();
  void OnScrolled(int control);
  void OnReleased(int) { drag_ = false; }
  // The poll of the timer: the camera's value and automatic state.
  void Poll();
  std::int32_t Capabilities() const { return caps_; }
  bool Dragging() const { return drag_; }

 private:
  bool Uvc() const;
  bool NetUvc() const;
  bool NetAvailable(std::uint32_t id) const;
  std::int32_t caps_ = 0;
  bool drag_ = false;
  wxTimer timer_;
};

class CameraDialogMakers;
void RegisterColourBalanceDialogs(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
