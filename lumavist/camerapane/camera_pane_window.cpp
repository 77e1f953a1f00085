#include "camerapane/camera_pane_window.h"

#include <wx/sizer.h>

#include "camerapane/camera_pane.h"

namespace lumavist::camerapane {

CameraPaneWindow::CameraPaneWindow(wxWindow* parent, int id) : ui::CDockablePaneEx(parent, id) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  devices_ = new wxListBox(this, wxID_ANY);
  sizer->Add(devices_, 1, wxEXPAND | wxALL, 4);
  SetSizer(sizer);
}

void CameraPaneWindow::ShowDevices(const settings::CameraList& cameras, const wxString& noDeviceText) {
  devices_->Clear();
  for (const auto& item : DeviceListItems(cameras, noDeviceText)) devices_->Append(item.label);
}

}  // namespace lumavist::camerapane
