// A report list that shows a tip per item, with the text supplied by its owner.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include <wx/imaglist.h>
#include <wx/listctrl.h>

namespace lumavist::ui {

// The owner's side: the tip text of an item (empty: no tip).
class IListCtrlEx {
 public:
  virtual ~IListCtrlEx() = default;
  virtual wxString GetItemTip(long item) = 0;
};

inline constexpr std::size_t kListTipBufferChars = 1024;  // the tip buffer, terminator included
inline constexpr std::size_t kWideTipChars = 80;           // from this length the tip wraps

struct ListTip {
  wxString text;  // held to the buffer
  bool wide = false;
};
// The tip of a text: none when empty; at most 1,023 characters; texts of 80 characters or
// more are shown wide (wrapped), shorter ones in one line.
std::optional<ListTip> MakeListTip(const wxString& text);

class CListCtrlEx : public wxListCtrl {
 public:
  CListCtrlEx() = default;
  CListCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);
  void SetTipSource(IListCtrlEx* source) { source_ = source; }
  // The window that shows the items (below the header) and receives their mouse events.
  wxWindow* ItemArea();
  // The tip for the item under a point of the item area; nullopt when there is none.
  std::optional<ListTip> TipAt(const wxPoint& point);
  // The item whose tip is shown (-1: none).
  long TipItem() const { return tipItem_; }

 private:
  void OnMotion(wxMouseEvent& event);
  IListCtrlEx* source_ = nullptr;
  long tipItem_ = -1;
  wxDECLARE_DYNAMIC_CLASS(CListCtrlEx);
};

// The check box glyph unticked (image 0) and ticked (image 1) on the list's background,
// masked so that selected rows keep their highlight.
std::unique_ptr<wxImageList> CheckBoxImages(wxWindow* list);

}  // namespace lumavist::ui
