// The small name dialogs many windows use: a one-line name entry with an optional
// check, and the rename step offered before a quick save or a recording.
#pragma once

#include <functional>

#include <wx/dialog.h>
#include <wx/string.h>

class wxCheckBox;
class wxTextCtrl;

namespace lumavist::settings {
class Profile;
}

namespace lumavist::ui {

// Control ids of the dialogs.
inline constexpr int kNameEditId = 1039, kRenameEditId = 1412, kRenameDontShowId = 1059;

// Whether a file name holds one of the nine characters no file name may hold.
bool HasForbiddenFileNameChar(const wxString& name);

// The name entry ("Name"). OK is enabled while (the name is not required, or the trimmed
// name is not empty) and (there is no validator, or it accepts the trimmed name). After
// OK, `name` holds the trimmed text. `capacity` (characters with a terminator at the
// caller's destination) is for derived dialogs; this one does not cut the name.
class CNameDlg : public wxDialog {
 public:
  CNameDlg(const wxString& initialName, int capacity, bool nameRequired, wxWindow* parent);
  // Set before the dialog runs; it then checks the initial name too.
  std::function<bool(const wxString&)> validator;
  int capacity;
  bool nameRequired;
  wxString name;

  bool TransferDataToWindow() override;

 private:
  void ApplyChangeRule();
  wxTextCtrl* edit_ = nullptr;
};

// The rename step ("Rename"): OK is enabled while the trimmed name is not empty, and a
// name with a forbidden character is refused with "ids_filenr" (the dialog stays open).
class CRecordRenameDlg : public wxDialog {
 public:
  explicit CRecordRenameDlg(wxWindow* parent);
  wxString name;  // in: the proposed name without folder and extension; out: the chosen one

  bool TransferDataToWindow() override;
  bool DontShowAgain() const;

 protected:
  // The checked name taken on OK; false keeps the dialog open.
  bool AcceptName();
  virtual void OnOk();

 private:
  wxTextCtrl* edit_ = nullptr;
  wxCheckBox* dontShow_ = nullptr;
};

// The same before a quick save; the check box turns the step off for later quick saves
// (QuickSave/ShowRenameDlg written as 0 and `renameSwitch` cleared).
class CQuicksaveRenameDlg final : public CRecordRenameDlg {
 public:
  CQuicksaveRenameDlg(wxWindow* parent, const settings::Profile* profile, bool* renameSwitch)
      : CRecordRenameDlg(parent), profile_(profile), renameSwitch_(renameSwitch) {}
  wxString extension;  // carried for the caller

 private:
  void OnOk() override;
  const settings::Profile* profile_;
  bool* renameSwitch_;
};

}  // namespace lumavist::ui
