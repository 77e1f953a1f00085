// A drop-down list whose items carry check boxes: ticking an item keeps the list open and
// leaves the selection alone; the parent hears of each tick.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <wx/combo.h>

namespace lumavist::ui {

// The items and their check states (an item's data: 0 unchecked, anything else checked).
class CheckListModel {
 public:
  int Add(const wxString& text, std::uintptr_t data = 0);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  const wxString& Text(int index) const { return items_.at(static_cast<std::size_t>(index)).text; }
  // The item's data; 0 for an index out of range.
  std::uintptr_t Data(int index) const;
  bool IsChecked(int index) const { return Data(index) != 0; }
  // Stores the state as the item's data (1 or 0); false for an index out of range.
  bool SetCheck(int index, bool checked);
  bool SetData(int index, std::uintptr_t data);
  // The item under a list point y: the top index plus y / item height, when that item
  // exists.
  static std::optional<int> ItemAt(int topIndex, int y, int itemHeight, int count);

 private:
  struct Item {
    wxString text;
    std::uintptr_t data;
  };
  std::vector<Item> items_;
};

// After each tick the parent receives wxEVT_COMBOBOX (the selection-changed notification;
// GetInt() is the item ticked) and then EVT_CHECK_COMBO_SELENDOK.
wxDECLARE_EVENT(EVT_CHECK_COMBO_SELENDOK, wxCommandEvent);

class CCheckComboBox : public wxComboCtrl {
 public:
  using wxComboCtrl::GetSelection;  // the text selection beside the item selected
  using wxComboCtrl::SetSelection;
  CCheckComboBox() = default;
  // Always a drop-down list, whatever `style` asks.
  CCheckComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = 0);
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0);

  int Append(const wxString& text, std::uintptr_t data = 0);
  void Clear();
  int GetCount() const { return model_.Count(); }
  wxString GetString(int index) const { return index >= 0 && index < model_.Count() ? model_.Text(index) : wxString(); }
  // Stores the check state as the item's data and repaints; false for a bad index.
  bool SetCheck(int index, bool checked);
  bool GetCheck(int index) const { return model_.IsChecked(index); }
  bool SetItemData(int index, std::uintptr_t data);
  std::uintptr_t GetItemData(int index) const { return model_.Data(index); }
  // The selection shown in the closed box (ticking never changes it); -1 for none.
  void SetSelection(int index);
  int GetSelection() const { return selection_; }
  // Height of one item: the font's text height and external leading plus 2 logical pixels.
  int ItemHeight() const;
  // What a click at a point of the open list does (list coordinates).
  void ClickListAt(const wxPoint& point);
  const CheckListModel& Model() const { return model_; }

 private:
  class Popup;
  friend class Popup;
  Popup* popup_ = nullptr;
  CheckListModel model_;
  int selection_ = -1;
};

}  // namespace lumavist::ui
