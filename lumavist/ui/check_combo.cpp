/*
 * Builds a drop-down list with a check box on each row, where ticking and selecting are separate.
 * CheckListModel holds the texts and the tick states, the combo owns the model and the selection,
 * and the Popup draws rows by asking the combo, keeping no item data itself. A click in the list
 * goes to ClickListAt, which finds the row, flips its state through SetCheck and then notifies the
 * combo's parent. Changes to the number of items must be followed by Sync, so that the list's row
 * count matches the model.
 */
#include "ui/check_combo.h"

#include <algorithm>

#include <wx/dc.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/vlbox.h>

#include "ui/dpi.h"

namespace lumavist::ui {

wxDEFINE_EVENT(EVT_CHECK_COMBO_SELENDOK, wxCommandEvent);

// --- model -----------------------------------------------------------------------------

int CheckListModel::Add(const wxString& text, std::uintptr_t data) {
  items_.push_back({text, data});
  return Count() - 1;
}

// A bad index reads as 0, the same as an unticked item, so IsChecked is false for it and needs no
// range check of its own.
std::uintptr_t CheckListModel::Data(int index) const {
  return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].data : 0;
}

bool CheckListModel::SetData(int index, std::uintptr_t data) {
  if (index < 0 || index >= Count()) return false;
  items_[static_cast<std::size_t>(index)].data = data;
  return true;
}

bool CheckListModel::SetCheck(int index, bool checked) { return SetData(index, checked ? 1 : 0); }

// With top row 3, y 45 and rows 20 high, the item is 3 + 45 / 20 = 5, which exists if count is at
// least 6. Negative y is turned away first because integer division rounds toward zero: -5 / 20
// would hit the top row.
std::optional<int> CheckListModel::ItemAt(int topIndex, int y, int itemHeight, int count) {
  if (y < 0 || itemHeight <= 0) return std::nullopt;
  const int index = topIndex + y / itemHeight;
  if (index < 0 || index >= count) return std::nullopt;
  return index;
}

// --- the drop-down list ----------------------------------------------------------------

class CCheckComboBox::Popup : public wxVListBox, public wxComboPopup {
 public:
  explicit Popup(CCheckComboBox* combo) : combo_(combo) {}

  bool Create(wxWindow* parent) override {
    if (!wxVListBox::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)) return false;
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
      combo_->ClickListAt(e.GetPosition());
      e.Skip();  // the list still moves its current item
    });
    // Button-up is swallowed, so the list stays open after a tick.
    Bind(wxEVT_LEFT_UP, [](wxMouseEvent&) {});
    // The second press of a quick pair arrives as a double-click and not as another button-down;
    // without this handler two fast clicks would tick once in place of twice.
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { combo_->ClickListAt(e.GetPosition()); });
    return true;
  }
  wxWindow* GetControl() override { return this; }
  void SetStringValue(const wxString&) override {}
  // The closed box keeps showing its own selection: the list never selects.
  wxString GetStringValue() const override { return combo_->GetString(combo_->GetSelection()); }
  // Room for 1 to 12 rows plus 2 pixels: 30 items of height 20 ask for 12 * 20 + 2 = 242, and a
  // maxHeight of 200 cuts that to 200. An empty list still gets one row's height.
  wxSize GetAdjustedSize(int minWidth, int prefHeight, int maxHeight) override {
    const int rows = std::clamp(combo_->GetCount(), 1, 12);
    const int h = std::min(rows * combo_->ItemHeight() + 2, maxHeight > 0 ? maxHeight : prefHeight);
    return wxSize(minWidth, std::max(h, combo_->ItemHeight()));
  }
  void OnPopup() override {
    SetItemCount(static_cast<std::size_t>(combo_->GetCount()));
    RefreshAll();
  }
  void Sync() {
    SetItemCount(static_cast<std::size_t>(combo_->GetCount()));
    RefreshAll();
  }

 protected:
  wxCoord OnMeasureItem(size_t) const override { return combo_->ItemHeight(); }

  void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override {
    const int index = static_cast<int>(n);
    // The renderer takes a non-const window, while this override is const.
    auto* self = const_cast<Popup*>(this);
    const wxSize glyph = wxRendererNative::Get().GetCheckBoxSize(self);
    // The box keeps width 0 when the row is narrower than the glyph, and the width test below then
    // leaves the check box out.
    wxRect box(rect.x, rect.y, 0, glyph.y);
    if (rect.width >= glyph.x) {
      box.x = rect.x + std::min(ScaleX(4), rect.width - glyph.x);
      box.width = glyph.x;
    }
    if (glyph.y < rect.height) box.y = rect.y + (rect.height - glyph.y) / 2;
    wxRect text = rect;
    // GetRight is the last pixel inside the box, hence the + 1 before the gap. With a scaled gap
    // of 4, a 13-pixel box at x 4 ends at 16 and the text starts at 21.
    text.x = box.GetRight() + 1 + ScaleX(4);
    text.width = std::max(0, rect.GetRight() - text.x);

    const bool selected = IsSelected(n);
    const wxColour bg = wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_WINDOW);
    const wxColour fg =
        wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(bg));
    // Fills the text part alone, so a highlighted row keeps the plain window colour behind its
    // check box.
    dc.DrawRectangle(text);
    if (box.width > 0) {
      wxRendererNative::Get().DrawCheckBox(self, dc, box, combo_->GetCheck(index) ? int(wxCONTROL_CHECKED) : 0);
    }
    dc.SetTextForeground(fg);
    const wxString label =
        wxControl::Ellipsize(combo_->GetString(index), dc, wxELLIPSIZE_END, std::max(0, text.width - 2));
    dc.DrawLabel(label, text, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    if (selected && HasFocus()) wxRendererNative::Get().DrawFocusRect(self, dc, text);
  }
  // Replaces the base class's background, which would paint the highlight across the whole row,
  // check box included.
  void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t) const override {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.DrawRectangle(rect);
  }

 private:
  CCheckComboBox* combo_;
};

// --- the combo box ---------------------------------------------------------------------

CCheckComboBox::CCheckComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
  Create(parent, id, pos, size, style);
}

bool CCheckComboBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
  // The read-only style added below keeps users from typing; the bits dropped here would ask for
  // another kind of box.
  style &= ~(wxCB_SIMPLE | wxCB_DROPDOWN | wxCB_SORT | wxTE_PROCESS_ENTER);
  if (!wxComboCtrl::Create(parent, id, wxString(), pos, size, style | wxCB_READONLY)) return false;
  popup_ = new Popup(this);
  SetPopupControl(popup_);
  return true;
}

int CCheckComboBox::Append(const wxString& text, std::uintptr_t data) {
  const int index = model_.Add(text, data);
  // Before Create there is no popup yet; items added then live in the model, and OnPopup reads
  // their count when the list opens.
  if (popup_) popup_->Sync();
  return index;
}

void CCheckComboBox::Clear() {
  model_.Clear();
  selection_ = -1;
  SetValue(wxString());
  if (popup_) popup_->Sync();
}

bool CCheckComboBox::SetItemData(int index, std::uintptr_t data) {
  if (!model_.SetData(index, data)) return false;
  if (popup_) popup_->RefreshRow(static_cast<size_t>(index));
  Refresh(false);
  return true;
}

bool CCheckComboBox::SetCheck(int index, bool checked) {
  if (!model_.SetCheck(index, checked)) return false;
  if (popup_ && popup_->GetItemCount() > static_cast<size_t>(index)) popup_->RefreshRow(static_cast<size_t>(index));
  Refresh(false);
  return true;
}

// An index out of range becomes -1, for which GetString returns an empty text, so the closed box
// is blanked.
void CCheckComboBox::SetSelection(int index) {
  selection_ = index >= 0 && index < model_.Count() ? index : -1;
  SetValue(GetString(selection_));
}

// Row drawing, list height and click lookup share this value; if one used another height, clicks
// would land on the wrong rows. Without a valid font of its own, the combo measures with its
// parent's.
int CCheckComboBox::ItemHeight() const {
  int w = 0, h = 0, descent = 0, leading = 0;
  const wxWindow* source = GetFont().IsOk() ? static_cast<const wxWindow*>(this) : GetParent();
  source->GetTextExtent("Ag", &w, &h, &descent, &leading);
  return h + leading + ScaleX(2);
}

void CCheckComboBox::ClickListAt(const wxPoint& point) {
  if (!popup_) return;
  // Clicks are measured from the first visible row, so a scrolled list still finds the right item.
  const int top = static_cast<int>(popup_->GetVisibleRowsBegin());
  const std::optional<int> item = CheckListModel::ItemAt(top, point.y, ItemHeight(), model_.Count());
  if (!item || point.x < 0 || point.x >= popup_->GetClientSize().x) return;
  SetCheck(*item, !model_.IsChecked(*item));
  wxWindow* parent = GetParent();
  if (!parent) return;
  wxCommandEvent changed(wxEVT_COMBOBOX, GetId());
  changed.SetEventObject(this);
  changed.SetInt(*item);
  // Handled before the second event is sent, and after the tick is stored, so a handler calling
  // GetCheck reads the new state. Both events go straight to the parent's handler and bypass
  // handlers bound on the combo itself.
  parent->GetEventHandler()->ProcessEvent(changed);
  wxCommandEvent endOk(EVT_CHECK_COMBO_SELENDOK, GetId());
  endOk.SetEventObject(this);
  endOk.SetInt(*item);
  parent->GetEventHandler()->ProcessEvent(endOk);
}

}  // namespace lumavist::ui
