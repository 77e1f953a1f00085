// The camera pane as a window: for now only its device list, one line per camera or the
// "no device" text. It stands for the camera pane until that exists.
#pragma once

#include <vector>

#include <wx/listbox.h>

#include "settings/camera_list.h"
#include "ui/panes.h"

namespace lumavist::camerapane {

class CameraPaneWindow final : public ui::CDockablePaneEx {
 public:
  CameraPaneWindow(wxWindow* parent, int id);

  // Shows `cameras`, or `noDeviceText` when there is none.
  void ShowDevices(const settings::CameraList& cameras, const wxString& noDeviceText);
  wxListBox* DeviceList() const { return devices_; }

 private:
  wxListBox* devices_ = nullptr;
  std::vector<int> commands_;  // the camera-menu command of each line (0: none)
};

}  // namespace lumavist::camerapane
