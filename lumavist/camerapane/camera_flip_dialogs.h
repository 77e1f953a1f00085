// The flip group (every camera kind that can flip) and the rotate group (camera-library
// cameras): the flip goes to the camera library, the network camera or the capture engine
// by camera kind and family; the rotation is the camera library's, applied through the
// live window so that its geometry follows.
#pragma once

#include <array>
#include <cstdint>

#include <wx/checkbox.h>
#include <wx/radiobut.h>

#include "camerapane/camera_dialogs.h"
#include "camerapane/network_calls.h"

namespace lumavist::camerapane {

// Where a flip of the attached camera goes.
enum class FlipRoute { None, Library, NetworkFunction, NetworkParameter, Vreld, His, Quib, Engine };
FlipRoute FlipRouteOf(const CameraPaneContext& c, bool vertical);
// Reads one flip (0 or 1); a negative result when it cannot be read.
HRESULT ReadFlip(const CameraPaneContext& c, const NetworkCameraCalls& net, bool vertical, std::int32_t* on);
// Writes one flip; true when the live window is to be told (every route but the engine's own).
bool WriteFlip(const CameraPaneContext& c, const NetworkCameraCalls& net, bool vertical, bool on);

class CCameraFlipDlg final : public CCameraBaseDlg {
 public:
  static constexpr int kIdHorizontal = 1396, kIdVertical = 1398;
  explicit CCameraFlipDlg(const CameraPaneContext& context);
  wxString GetTemplateName() const override { return "IDD_CAMERAFLIP"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnStateMask(bool set, std::uint32_t bits) override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  // The network camera flipped itself (parameter 37 horizontal, 36 vertical): the box follows.
  void OnCameraParam(std::int64_t id, std::int64_t value) override;
  // A box clicked (the handler of the check boxes).
  void OnFlipClicked(bool vertical);

 private:
  const NetworkCameraCalls& Net() const;
  void ReadInto(bool vertical);
  wxCheckBox* h_ = nullptr;
  wxCheckBox* v_ = nullptr;
};

class CCameraRotateDlg final : public CCameraBaseDlg {
 public:
  static constexpr std::array<int, 4> kIds = {1197, 1207, 1206, 1029};
  static constexpr std::array<std::int32_t, 4> kAngles = {0, 90, 180, 270};
  static constexpr int kIdNone = 1000;  // hidden: checked for any other angle
  // Activity bits that re-evaluate the buttons, and those that keep the picture's size.
  static constexpr std::uint32_t kReevaluateBits = 0xE97, kActivityBits = 0xE15;
  explicit CCameraRotateDlg(const CameraPaneContext& context);
  wxString GetTemplateName() const override { return "IDD_CAMERAROTATE"; }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnStateMask(bool set, std::uint32_t bits) override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void OnAngleChosen(std::int32_t angle);
  wxRadioButton* Button(std::size_t i) const { return buttons_[i]; }

 private:
  std::int32_t ReadRotation() const;
  std::array<wxRadioButton*, 4> buttons_{};
};

void RegisterFlipDialogs(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
