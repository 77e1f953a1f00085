// The Windows dialog (command 171): the open document windows in a list, with Activate,
// Save and Close for the chosen ones. Outside English its texts come from the catalog.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include <wx/dialog.h>

class wxAuiMDIChildFrame;
class wxAuiMDIParentFrame;
class wxListBox;

namespace lumavist::mainframe {

inline constexpr std::int32_t kCmdWindowsDialog = 171;
// The dialog's controls.
inline constexpr int kWmdLabel = 0xFFFF, kWmdList = 16919, kWmdActivate = 16920, kWmdSave = 16921,
                     kWmdClose = 16922;

// A control's id and the key of its translated text.
struct WindowsDialogText {
  int id;
  const char* key;
};
// The translated controls, in order (the cascade, tile and minimise keys included, although
// tabbed document groups have no such arrangement and the dialog does not show them).
std::vector<WindowsDialogText> WindowsDialogTextKeys();

// What translation changes: nothing in English ("en"); elsewhere the title (empty when its
// text is empty) and each control whose text is not empty.
struct WindowsDialogTranslation {
  wxString title;
  std::vector<std::pair<int, wxString>> controls;
};
WindowsDialogTranslation TranslateWindowsDialog(const wxString& language,
                                                const std::function<wxString(std::string_view key)>& text);

class CMFCWindowsManagerDialogEx : public wxDialog {
 public:
  // `save` saves one document window (as its Save command does).
  CMFCWindowsManagerDialogEx(wxAuiMDIParentFrame* frame, std::function<void(wxAuiMDIChildFrame*)> save);
  // The listed windows, in tab order.
  const std::vector<wxAuiMDIChildFrame*>& Windows() const { return windows_; }
  wxListBox* List() const { return list_; }
  void Activate();
  void SaveChosen();
  void CloseChosen();

 private:
  void FillList();
  std::vector<wxAuiMDIChildFrame*> Chosen() const;
  void UpdateButtons();

  wxAuiMDIParentFrame* frame_;
  std::function<void(wxAuiMDIChildFrame*)> save_;
  wxListBox* list_ = nullptr;
  std::vector<wxAuiMDIChildFrame*> windows_;
};

}  // namespace lumavist::mainframe
