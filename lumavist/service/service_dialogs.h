// The dialogs of the hidden service commands: developer settings (modal), the raw vendor
// request (modeless, kept by the frame) and the A/D offset (modal).
#pragma once

#include <functional>

#include <wx/dialog.h>

#include "capture/camera_object.h"
#include "service/developer_settings.h"

class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace lumavist::settings {
class Profile;
}

namespace lumavist::service {

// Factory mode, the engine's frame-rate value and the libraries' switches. A value the
// start choice does not have (the library lacks its entry point) stays disabled.
class DeveloperSettingsDialog final : public wxDialog {
 public:
  DeveloperSettingsDialog(wxWindow* parent, const DeveloperChoice& start);
  DeveloperChoice Choice() const;

 private:
  wxRadioButton* disable_ = nullptr;
  wxTextCtrl* rate_ = nullptr;
  wxCheckBox* ipp_ = nullptr;
  wxCheckBox* simd_ = nullptr;
  wxCheckBox* processingIpp_ = nullptr;
};

// A raw vendor request to the camera of the active live window; Cancel hides it.
class VendorRequestDialog final : public wxDialog {
 public:
  // `camera` answers the active live window's camera, or null.
  VendorRequestDialog(wxWindow* parent, std::function<capture::CameraObject*()> camera);
  void Send();

 private:
  std::function<capture::CameraObject*()> camera_;
  wxTextCtrl* request_ = nullptr;
  wxChoice* direction_ = nullptr;
  wxTextCtrl* index_ = nullptr;
  wxTextCtrl* value_ = nullptr;
  wxTextCtrl* length_ = nullptr;
  wxTextCtrl* buffer_ = nullptr;
  wxStaticText* result_ = nullptr;
  wxCheckBox* obscure_ = nullptr;
};

// The camera's A/D offset, kept in "Settings"/"AdOffset" when applied.
class AdOffsetDialog final : public wxDialog {
 public:
  // `camera` answers the active live window's camera, or null (the window has gone).
  AdOffsetDialog(wxWindow* parent, const settings::Profile* profile, std::function<capture::CameraObject*()> camera);
  // The apply step of Apply and OK; false keeps the dialog open.
  bool Apply();

 private:
  const settings::Profile* profile_;
  std::function<capture::CameraObject*()> camera_;
  wxTextCtrl* edit_ = nullptr;
};

}  // namespace lumavist::service
