#include "camerapane/camera_pane_window.h"

#include <wx/sizer.h>
#include <wx/toplevel.h>

#include "camerapane/camera_pane.h"

namespace lumavist::camerapane {

CameraPaneWindow::CameraPaneWindow(wxWindow* parent, int id) : ui::CDockablePaneEx(parent, id) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  devices_ = new wxListBox(this, wxID_ANY);
  sizer->Add(devices_, 1, wxEXPAND | wxALL, 4);
  SetSizer(sizer);
  // Double-clicking a device chooses it as its camera-menu item does.
  devices_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent& e) {
    const int index = e.GetSelection();
    if (index < 0 || static_cast<std::size_t>(index) >= commands_.size() || commands_[index] == 0) return;
    wxCommandEvent command(wxEVT_MENU, commands_[index]);
    if (wxWindow* top = wxGetTopLevelParent(this)) top->GetEventHandler()->AddPendingEvent(command);
  });
}

void CameraPaneWindow::ShowDevices(const settings::CameraList& cameras, const wxString& noDeviceText) {
  devices_->Clear();
  commands_.clear();
  for (const auto& item : DeviceListItems(cameras, noDeviceText)) {
    devices_->Append(item.label);
    commands_.push_back(item.command);
  }
}

}  // namespace lumavist::camerapane
