#include "ui/cell_editor.h"

#include <utility>

#include <wx/listctrl.h>
#include <wx/textctrl.h>

namespace lumavist::ui {

void CellEditor::Open(wxWindow* area, wxListCtrl* list, long row, int column, const wxString& text, End end,
                      KeepOpen keepOpen) {
  wxRect cell;
  if (!list->GetSubItemRect(row, column, cell)) return;
  // Cell rectangles are in the list's coordinates; the editor lives in the rows' window.
  const wxPoint at = area->ScreenToClient(list->ClientToScreen(cell.GetPosition()));
  list_ = list;
  end_ = std::move(end);
  edit_ = new wxTextCtrl(area, wxID_ANY, text, at, cell.GetSize(), wxTE_PROCESS_ENTER);
  edit_->SetFont(list->GetFont());
  edit_->SetFocus();
  edit_->SelectAll();
  // Closing destroys the control: every close runs after the event that asked for it.
  edit_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { list_->CallAfter([this] { Close(true); }); });
  edit_->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE)
      list_->CallAfter([this] { Close(false); });
    else
      e.Skip();
  });
  edit_->Bind(wxEVT_KILL_FOCUS, [this, keepOpen = std::move(keepOpen)](wxFocusEvent& e) {
    e.Skip();
    if (!keepOpen || !keepOpen(e.GetWindow())) list_->CallAfter([this] { Close(true); });
  });
}

void CellEditor::Close(bool commit) {
  if (!edit_) return;
  wxTextCtrl* edit = std::exchange(edit_, nullptr);
  const wxString text = edit->GetValue();
  edit->Destroy();
  if (end_) end_(commit, text);
  list_->SetFocus();
}

}  // namespace lumavist::ui
