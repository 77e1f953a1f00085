#include "camerapane/camera_position_buttons.h"

#include <string>

#include <wx/button.h>

#include "camerapane/dialog_templates.h"
#include "ui/error_boxes.h"

namespace lumavist::camerapane {
namespace {

std::string Buttons(int top) {
  std::string xrc;
  for (std::size_t i = 0; i < kPositionButtonCount; ++i)
    xrc += "<object class=\"wxButton\" name=\"" + std::to_string(kPositionButtonIds[i]) + "\"><pos>" +
           std::to_string(4 + 24 * static_cast<int>(i)) + "," + std::to_string(top) +
           "</pos><size>22,24</size><label>" + std::to_string(i + 1) + "</label></object>\n";
  return xrc;
}

void LoadTemplates() {
  static const std::string xrc = R"(
  <object class="wxPanel" name="LAYOUT_IDD_FW_FW">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,60</size>
    )" + Buttons(4) + R"(
    <object class="wxCheckBox" name="1059"><pos>8,34</pos><size>204,-1</size><label>Unidirectional</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERANOSE_NOSE">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,62</size>
    )" + Buttons(4) + R"(
    <object class="wxButton" name="1758"><pos>60,32</pos><size>100,26</size><label>Calibrate</label></object>
  </object>)";
  LoadGroupTemplates("camerapane_positions.xrc", xrc.c_str());
}

}  // namespace

std::optional<std::size_t> PositionOfButton(int controlId) {
  for (std::size_t i = 0; i < kPositionButtonIds.size(); ++i)
    if (kPositionButtonIds[i] == controlId) return i;
  return std::nullopt;
}

NoseCommand NosepieceMoveCommand(std::size_t position) {
  NoseCommand c = {0x5A, 0xA5, 0x06, 0x83, 0x10, 0x03, 0x01, 0x00, static_cast<std::uint8_t>(position + 1), 0};
  unsigned sum = 0;
  for (std::size_t i = 2; i <= 8; ++i) sum += c[i];
  c[9] = static_cast<std::uint8_t>(sum & 0xFF);
  return c;
}

// ---- filter wheel ----------------------------------------------------------------------------

CCameraFwDlg::CCameraFwDlg(const CameraPaneContext& c) : COptionDlgBase(c) { LoadTemplates(); }

void CCameraFwDlg::OnDialogCreated() {
  for (std::size_t i = 0; i < kPositionButtonCount; ++i)
    Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { MoveToSlot(i); }, kPositionButtonIds[i]);
}

void CCameraFwDlg::EnableButtons(bool on) {
  for (int id : kPositionButtonIds) EnableControl(id, on);
}

void CCameraFwDlg::RefreshFromCamera() {
  SetWheel(context_.capabilities.Has(kFw) ? Cam() : nullptr);
}

void CCameraFwDlg::SetWheel(vondra::ICam* wheel) {
  wheel_ = wheel;
  EnableButtons(wheel_ != nullptr);
}

void CCameraFwDlg::MoveToSlot(std::size_t slot) {
  if (!wheel_) return;
  wxCheckBox* one = Check(kIdUnidirectional);
  const HRESULT hr = wheel_->putAccessoryOption(kOptionFilterWheelPosition, FilterWheelSlotValue(slot, one && one->GetValue()));
  if (hr >= 0) return;
  ui::ShowSystemError(this, static_cast<std::uint32_t>(hr));
  // The wheel is gone: no more requests until the group is refreshed from the camera.
  if (hr == kWheelGone1 || hr == kWheelGone2) SetWheel(nullptr);
}

// ---- nosepiece -------------------------------------------------------------------------------

CCameraNoseDlg::CCameraNoseDlg(const CameraPaneContext& c) : COptionDlgBase(c) { LoadTemplates(); }

void CCameraNoseDlg::OnDialogCreated() {
  for (std::size_t i = 0; i < kPositionButtonCount; ++i)
    Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { MoveToPosition(i); }, kPositionButtonIds[i]);
  EnableControl(kIdCalibrate, false);
}

void CCameraNoseDlg::RefreshFromCamera() {}

void CCameraNoseDlg::SetLink(NoseLink link) { link_ = std::move(link); }

void CCameraNoseDlg::MoveToPosition(std::size_t position) {
  if (!link_.electric || !link_.portOpen || link_.vendor != kNoseSerialVendor || !link_.send) return;
  link_.send(NosepieceMoveCommand(position));
}

void RegisterPositionDialogs(CameraDialogMakers& makers) {
  makers.Register(DialogClass::Fw, [](const CameraPaneContext& c) { return new CCameraFwDlg(c); });
  makers.Register(DialogClass::Nose, [](const CameraPaneContext& c) { return new CCameraNoseDlg(c); });
}

}  // namespace lumavist::camerapane
