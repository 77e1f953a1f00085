/*
 * Gives a text field a button that picks a path into it. Enabling the button for files or folders
 * sets the mode and shows it; until then Browse returns at once. Browse takes a path from a
 * dialog, or from the chooser when one is set, and hands it to Accept, which writes the edit and
 * raises EVT_BROWSE_EDIT_UPDATED. A cancelled or refused choice never reaches Accept, so the text
 * stays as it was. In save-name mode the typed name is checked before the dialog opens.
 */
#include "ui/browse_edit.h"

#include <wx/artprov.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/sizer.h>

#include "settings/mul_div.h"
#include "ui/dpi.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::ui {

wxDEFINE_EVENT(EVT_BROWSE_EDIT_UPDATED, wxCommandEvent);

// Cuts at the last separator and then at the last dot: "shots/cell?.png" gives "cell?", which is
// refused, while "shots/.png" gives an empty part, so initialPath is cleared and the dialog starts
// without a name. A refused text still stands in initialPath, so callers must test refused first.
SaveNameCheck CheckSaveName(const wxString& text) {
  SaveNameCheck c;
  c.initialPath = text;
  if (text.empty()) return c;
  // Both separators count, so names typed the Windows way are read alike.
  const size_t slash = text.find_last_of("/\\");
  const size_t start = slash == wxString::npos ? 0 : slash + 1;
  wxString file = text.Mid(start);
  const int dot = file.Find('.', true);
  if (dot != wxNOT_FOUND) file.Truncate(static_cast<size_t>(dot));
  file.Trim(true).Trim(false);
  if (file.empty()) {
    c.initialPath.clear();
    return c;
  }
  static const wxString kForbidden = "<>:\"/\\|?*";
  for (wxUniChar ch : file) {
    if (kForbidden.Find(ch) != wxNOT_FOUND) {
      c.refused = true;
      return c;
    }
  }
  return c;
}

// The threshold looks at dpiX alone; dpiY just scales the height. At 144 x 144 DPI the image is 24
// x 24, since 16 * 144 / 96 = 24.
std::optional<wxSize> BrowseImageSize(int dpiX, int dpiY) {
  if (dpiX < 144) return std::nullopt;
  return wxSize(settings::MulDiv(16, dpiX, 96), settings::MulDiv(16, dpiY, 96));
}

CMFCEditBrowseCtrlEx::CMFCEditBrowseCtrlEx(wxWindow* parent, wxWindowID id, const wxString& value,
                                           const wxPoint& pos, const wxSize& size) {
  Create(parent, id, value, pos, size);
}

bool CMFCEditBrowseCtrlEx::Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                                  const wxSize& size) {
  if (!wxPanel::Create(parent, id, pos, size, wxTAB_TRAVERSAL | wxBORDER_NONE)) return false;
  edit_ = new wxTextCtrl(this, wxID_ANY, value);
  const wxSize image = BrowseImageSize(ScreenDpiX(), ScreenDpiY()).value_or(wxSize(16, 16));
  button_ = new wxBitmapButton(this, wxID_ANY, wxArtProvider::GetBitmapBundle(wxART_FOLDER_OPEN, wxART_BUTTON, image));
  // Hidden until one of the Enable methods sets a mode, as a click would do nothing before that.
  button_->Hide();
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(edit_, 1, wxALIGN_CENTER_VERTICAL);
  sizer->Add(button_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, ScaleX(2));
  SetSizer(sizer);
  button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(); });
  // The panel passes the edit's notifications on as its own.
  edit_->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
    // The handler does not skip the edit's event, so the parent sees this copy, with the panel's
    // id and object, and not a second one from the inner control.
    wxCommandEvent copy(wxEVT_TEXT, GetId());
    copy.SetEventObject(this);
    copy.SetString(e.GetString());
    ProcessWindowEvent(copy);
  });
  return true;
}

void CMFCEditBrowseCtrlEx::EnableFileBrowseButton(const wxString& defaultExtension, const wxString& filter,
                                                  long dialogFlags) {
  mode_ = Mode::File;
  defaultExtension_ = defaultExtension;
  filter_ = filter;
  dialogFlags_ = dialogFlags;
  button_->Show();
  Layout();
}

void CMFCEditBrowseCtrlEx::EnableFolderBrowseButton() {
  mode_ = Mode::Folder;
  button_->Show();
  Layout();
}

void CMFCEditBrowseCtrlEx::Accept(const wxString& path) {
  if (path == edit_->GetValue()) return;
  edit_->ChangeValue(path);
  // ChangeValue sends no wxEVT_TEXT and resets the modified flag, so the edit is marked dirty
  // after it; the other way round IsModified would miss a browsed path.
  edit_->MarkDirty();
  wxCommandEvent e(EVT_BROWSE_EDIT_UPDATED, GetId());
  e.SetEventObject(this);
  e.SetString(path);
  ProcessWindowEvent(e);
}

void CMFCEditBrowseCtrlEx::Browse() {
  if (mode_ == Mode::None) return;
  // Folder mode ignores the save-name flag and goes on to the directory dialog.
  if (saveName_ && mode_ == Mode::File) {
    BrowseSaveName();
    return;
  }
  const wxString current = edit_->GetValue();
  std::optional<wxString> chosen;
  if (chooser_) {
    chosen = chooser_(current);
  } else if (mode_ == Mode::Folder) {
    wxDirDialog dialog(this, wxDirSelectorPromptStr, current);
    if (dialog.ShowModal() == wxID_OK) chosen = dialog.GetPath();
  } else {
    const wxFileName name(current);
    wxFileDialog dialog(this, wxFileSelectorPromptStr, name.GetPath(), name.GetFullName(),
                        filter_.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : filter_, dialogFlags_);
    if (dialog.ShowModal() == wxID_OK) chosen = dialog.GetPath();
  }
  if (!chosen) return;
  // A name the file system cannot take is refused with the program's own message.
  if (mode_ == Mode::File && CheckSaveName(*chosen).refused) {
    ShowMessageBox(this, UiText("ids_filenr"), wxICON_INFORMATION);
    return;
  }
  Accept(*chosen);
}

void CMFCEditBrowseCtrlEx::BrowseSaveName() {
  const wxString text = edit_->GetValue();
  const SaveNameCheck check = CheckSaveName(text);
  if (check.refused) {
    ShowMessageBox(this, UiText("ids_filenr"), wxICON_INFORMATION);
    edit_->SetFocus();
    return;
  }
  std::optional<wxString> chosen;
  if (chooser_) {
    chosen = chooser_(check.initialPath);
  } else {
    const wxFileName name(check.initialPath);
    wxString wildcard = filter_.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : filter_;
    // Open and save styles exclude each other, so wxFD_OPEN, the default flag, is taken out before
    // wxFD_SAVE goes in.
    wxFileDialog dialog(this, wxFileSelectorPromptStr, name.GetPath(), name.GetFullName(), wildcard,
                        (dialogFlags_ & ~wxFD_OPEN) | wxFD_SAVE);
    if (dialog.ShowModal() == wxID_OK) {
      wxFileName path(dialog.GetPath());
      // With "png" as default, "cell" becomes "cell.png" and "cell.tif" stays. A path from the
      // chooser skips this step.
      if (!path.HasExt() && !defaultExtension_.empty()) path.SetExt(defaultExtension_);
      chosen = path.GetFullPath();
    }
  }
  if (chosen) Accept(*chosen);
  if (wxWindow* parent = GetParent()) parent->Refresh(true);
}

}  // namespace lumavist::ui
