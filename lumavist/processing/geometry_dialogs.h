// The rotate dialog (angle, direction, bilinear or bicubic) and the Image Size dialog
// (width, height, constrained proportions, method, Reset).
#pragma once

#include <wx/dialog.h>

#include "processing/geometry_commands.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxTextCtrl;

namespace lumavist::processing {

class RotateDialog : public wxDialog {
 public:
  RotateDialog(wxWindow* parent, RotateChoice& choice);
  // As a user would: type the angle, pick a direction, pick the quality.
  void TypeAngle(const wxString& text);
  void PickDirection(int direction);
  void PickQuality(int quality);
  bool OkEnabled() const;
  // OK: the angle must be a number; false (and the dialog stays) otherwise.
  bool TakeValues();

 private:
  RotateChoice& choice_;
  wxTextCtrl* angle_ = nullptr;
  wxRadioButton* clockwise_ = nullptr;
  wxRadioButton* counter_ = nullptr;
  wxChoice* quality_ = nullptr;
  wxButton* ok_ = nullptr;
};

class ScaleDialog : public wxDialog {
 public:
  ScaleDialog(wxWindow* parent, ScaleForm& form);
  void TypeWidth(const wxString& text);
  void TypeHeight(const wxString& text);
  void ToggleConstrain();
  void PressReset();
  bool OkEnabled() const;
  // OK: false with the focus on the bad field and the message shown.
  bool TakeValues(bool showMessage = true);

 private:
  void ShowForm();
  ScaleForm& form_;
  wxTextCtrl* width_ = nullptr;
  wxTextCtrl* height_ = nullptr;
  wxCheckBox* constrain_ = nullptr;
  wxChoice* method_ = nullptr;
  wxButton* ok_ = nullptr;
  bool busy_ = false;
};

bool RunRotateDialog(wxWindow* parent, RotateChoice& choice);
bool RunScaleDialog(wxWindow* parent, ScaleForm& form);

}  // namespace lumavist::processing
