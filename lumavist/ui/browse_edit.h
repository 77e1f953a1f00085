// An edit with a browse button for file and folder fields, with a save-name mode.
#pragma once

#include <functional>
#include <optional>

#include <wx/bmpbuttn.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

namespace lumavist::ui {

// The save-name check of a field's text: the file-name part (between the last folder
// separator and the extension) trimmed; an empty part empties the text; a part holding
// any of < > : " / \ | ? * is refused.
struct SaveNameCheck {
  bool refused = false;
  wxString initialPath;  // what the save dialog starts from
};
SaveNameCheck CheckSaveName(const wxString& text);

// The size of the browse button's image at a screen DPI: nullopt below 144 DPI (the
// toolkit's own image), else 16 x 16 logical pixels scaled.
std::optional<wxSize> BrowseImageSize(int dpiX, int dpiY);

// After the text changed through the browse button.
wxDECLARE_EVENT(EVT_BROWSE_EDIT_UPDATED, wxCommandEvent);

class CMFCEditBrowseCtrlEx : public wxPanel {
 public:
  enum class Mode { None, File, Folder };

  CMFCEditBrowseCtrlEx() = default;
  CMFCEditBrowseCtrlEx(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
  bool Create(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  // Browsing for a file: default extension, wildcard filter ("Images|*.png;*.bmp"), file
  // dialog style flags (wxFD_...).
  void EnableFileBrowseButton(const wxString& defaultExtension = wxString(), const wxString& filter = wxString(),
                              long dialogFlags = wxFD_OPEN);
  void EnableFolderBrowseButton();
  // In save-name mode the button opens a save dialog for the name in the field.
  void SetSaveNameMode(bool on) { saveName_ = on; }
  bool IsSaveNameMode() const { return saveName_; }
  Mode GetMode() const { return mode_; }
  // The file dialog's filter: the kinds of file the button offers.
  const wxString& FileFilter() const { return filter_; }

  wxString GetValue() const { return edit_->GetValue(); }
  void SetValue(const wxString& text) { edit_->ChangeValue(text); }
  bool IsModified() const { return edit_->IsModified(); }
  wxTextCtrl* Edit() const { return edit_; }
  wxBitmapButton* BrowseButton() const { return button_; }

  // What the browse button does. Tests give `chooser` in place of the dialog: it gets the
  // initial path and returns the chosen one (nullopt: cancelled).
  void Browse();
  void SetChooserForTesting(std::function<std::optional<wxString>(const wxString&)> chooser) {
    chooser_ = std::move(chooser);
  }

 private:
  void BrowseSaveName();
  void Accept(const wxString& path);
  wxTextCtrl* edit_ = nullptr;
  wxBitmapButton* button_ = nullptr;
  Mode mode_ = Mode::None;
  wxString defaultExtension_;
  wxString filter_;
  long dialogFlags_ = wxFD_OPEN;
  bool saveName_ = false;
  std::function<std::optional<wxString>(const wxString&)> chooser_;
};

}  // namespace lumavist::ui
