// An in-place text editor over one cell of a report list, as the count windows rename their
// categories: Return commits, Escape cancels, and losing the focus commits unless the caller
// keeps the editor open for the window taking it.
#pragma once

#include <functional>

#include <wx/string.h>

class wxListCtrl;
class wxTextCtrl;
class wxWindow;

namespace lumavist::ui {

class CellEditor {
 public:
  // Hears the typed text when the editor closes, and whether to keep it.
  using End = std::function<void(bool commit, const wxString& text)>;
  // True keeps the editor open when the focus moves to that window (null: another program).
  using KeepOpen = std::function<bool(wxWindow* to)>;

  // Opens the editor over (row, column) inside `area`, the window that holds the list's rows;
  // nothing when the list has no such cell.
  void Open(wxWindow* area, wxListCtrl* list, long row, int column, const wxString& text, End end,
            KeepOpen keepOpen = {});
  // Closes an open editor: `end` hears the text, then the list takes the focus.
  void Close(bool commit);
  wxTextCtrl* Control() const { return edit_; }

 private:
  wxTextCtrl* edit_ = nullptr;
  wxListCtrl* list_ = nullptr;
  End end_;
};

}  // namespace lumavist::ui
