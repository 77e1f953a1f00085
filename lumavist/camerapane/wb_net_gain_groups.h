// The white-balance groups of network cameras that balance by red, green and blue gains
// (parameters 19-21): a one-push button (template 1375), an automatic check box (1376) or
// the three modes global auto, manual and region (1607) drive parameter 12.
#pragma once

#include <cstdint>

#include "camerapane/camera_dialogs.h"
#include "camerapane/wb_family_groups.h"

namespace lumavist::camerapane {

struct NetworkCameraCalls;

class CCameraNetGainWBDlg : public CCameraBaseDlg, protected FamilyWbIds {
 public:
  using Ids = FamilyWbIds;
  static constexpr int kAutoCheck = 1347;
  CCameraNetGainWBDlg(const CameraPaneContext& context, int templateId);
  wxString GetTemplateName() const override { return "IDD_CAMERAWB"; }
  wxString LayoutName() const override { return wxString::Format("IDD_CAMERAWB_%d", templateId_); }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void OnCameraParam(std::int64_t id, std::int64_t value) override { OnNetParamChanged(id, value); }

  void OnDefaults();
  void OnGainScrolled(int control, int position);
  void OnGainReleased(int control);
  void OnNetParamChanged(std::int64_t id, std::int64_t value);
  // The leaves' controls; each does nothing on a layout without it.
  virtual void OnWhiteBalance() {}
  virtual void OnAutoCheck() {}
  virtual void OnMode(int radio) { (void)radio; }

  bool Dragging(int control) const { return drag_[Row(control)]; }

 protected:
  // The camera this group drives: a network camera balancing by gains, with its object.
  bool GainCamera() const;
  bool ParamAvailable(std::uint32_t id) const;
  bool AnyGain() const { return avail_[0] || avail_[1] || avail_[2]; }
  std::uint32_t Flags() const;
  const NetworkCameraCalls& Net() const;
  void UpdateControlStates();
  void EnableSlidersFor(std::int32_t mode);
  void PostWbState();

 private:
  static int Row(int control) { return control == kRed ? 0 : control == kGreen ? 1 : 2; }
  void ShowGain(int row, std::int32_t value);
  const int templateId_;
  bool drag_[3] = {false, false, false};
  std::int32_t avail_[3] = {0, 0, 0};
};

class CCameraNetOnceGainWBDlg final : public CCameraNetGainWBDlg {
 public:
  explicit CCameraNetOnceGainWBDlg(const CameraPaneContext& context);
  void RefreshFromCamera() override;
  void OnWhiteBalance() override;
};

class CCameraNetCheckGainWBDlg final : public CCameraNetGainWBDlg {
 public:
  explicit CCameraNetCheckGainWBDlg(const CameraPaneContext& context);
  void RefreshFromCamera() override;
  void OnAutoCheck() override;
};

class CCameraNetHisWBDlg final : public CCameraNetGainWBDlg {
 public:
  explicit CCameraNetHisWBDlg(const CameraPaneContext& context);
  void RefreshFromCamera() override;
  void OnMode(int radio) override;
};

class CameraDialogMakers;
void RegisterNetGainWbDialogs(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
