// The miscellaneous groups of capture-engine (UVC and its families) and network cameras:
// sharpness, denoise and the negative image; the vreld family's sharpness and denoise; and
// the plain UVC camera's Properties and Format buttons.
#pragma once

#include <cstdint>

#include "camerapane/network_calls.h"
#include "camerapane/option_dialog_base.h"

namespace lumavist::camerapane {

// The main frame's commands that open the device's property and format pages.
inline constexpr int kCmdDeviceProperties = 30801, kCmdDeviceFormat = 30802;
// The vreld family's defaults.
inline constexpr std::int32_t kVreldSharpnessDefault = 3, kVreldDenoiseDefault = 5, kVreldMax = 7;

// A plain UVC camera: kind 3 without the vreld, nxp/his and quib family flags.
bool IsPlainUvc(const CameraPaneContext& c);

class CCameraMiscUvcNetDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdSharpness = 1233, kIdSharpnessText = 1235, kIdDenoise = 1238, kIdDenoiseText = 1241,
                       kIdNegative = 1351, kIdDefaults = 1352;
  explicit CCameraMiscUvcNetDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERAMISC"; }
  const char* LayoutSuffix() const override { return "UVCNET"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void OnStateMask(bool set, std::uint32_t bits) override;
  void OnCameraParam(std::int64_t id, std::int64_t value) override { OnNetworkParam(id, value); }
  // A network parameter notice (18 sharpness, 22 denoise).
  void OnNetworkParam(std::int64_t parameter, std::int64_t value);
  void OnMoved(int id);
  void OnReleased(int id);
  void OnNegative();
  void OnDefaults();
  bool SharpnessAvailable() const { return sharpAvail_; }
  bool DenoiseAvailable() const { return denoiseAvail_; }
  bool Dragging(int id) const { return id == kIdSharpness ? sharpDrag_ : denoiseDrag_; }

 private:
  const NetworkCameraCalls& Net() const;
  void Reset();
  void ReadUvcSharpness();
  void ShowSlider(int id, int textId, int lo, int hi, bool available, int value);
  bool ProcAmpRange(int* lo, int* hi, int* def, int* caps);
  bool ProcAmpGet(int* v);
  void ProcAmpPut(int v);
  bool sharpDrag_ = false, denoiseDrag_ = false, sharpAvail_ = false, denoiseAvail_ = false;
  // Set by a scroll event that ends a change (keys, page, release), taken by the move after it.
  bool sharpSettled_ = false, denoiseSettled_ = false;
  int sharpDefault_ = 0, denoiseDefault_ = 0, denoiseValue_ = 0;
};

class CCameraMiscVreldDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdSharpness = 1233, kIdSharpnessText = 1235, kIdDenoise = 1238, kIdDenoiseText = 1241,
                       kIdDefaults = 1352;
  explicit CCameraMiscVreldDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERAMISC"; }
  const char* LayoutSuffix() const override { return "VRELD"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnStateMask(bool set, std::uint32_t bits) override;
  void OnMoved(int id);
  void OnDefaults();

 private:
  bool Vreld() const;
};

class CCameraFormatDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdProperties = 1092, kIdFormat = 1101;
  explicit CCameraFormatDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERAFORMAT"; }
  const char* LayoutSuffix() const override { return "FORMAT"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnStateMask(bool, std::uint32_t) override { RefreshFromCamera(); }
  void OnButton(int command);
};

void RegisterMiscUvcDialogs(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
