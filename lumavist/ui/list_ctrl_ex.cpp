#include "ui/list_ctrl_ex.h"

#include <wx/dcmemory.h>
#include <wx/renderer.h>
#include <wx/tooltip.h>

namespace lumavist::ui {

wxIMPLEMENT_DYNAMIC_CLASS(CListCtrlEx, wxListCtrl);

std::optional<ListTip> MakeListTip(const wxString& text) {
  if (text.empty()) return std::nullopt;
  ListTip tip;
  tip.text = text.Left(kListTipBufferChars - 1);
  tip.wide = tip.text.length() >= kWideTipChars;
  return tip;
}

CListCtrlEx::CListCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
  Create(parent, id, pos, size, style);
}

bool CListCtrlEx::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
  if (!wxListCtrl::Create(parent, id, pos, size, style)) return false;
  // The tips belong to the item area, which is a window of its own inside the list.
  wxWindow* area = ItemArea();
  area->Bind(wxEVT_MOTION, &CListCtrlEx::OnMotion, this);
  area->Bind(wxEVT_LEAVE_WINDOW, [this, area](wxMouseEvent& e) {
    e.Skip();
    tipItem_ = -1;
    area->UnsetToolTip();
  });
  return true;
}

wxWindow* CListCtrlEx::ItemArea() {
  // The generic list draws its items in a child window made before its header.
  wxWindow* area = GetMainWindowOfCompositeControl();
  if ((!area || area == this) && !GetChildren().empty()) area = GetChildren().front();
  return area ? area : this;
}

std::optional<ListTip> CListCtrlEx::TipAt(const wxPoint& point) {
  if (!source_) return std::nullopt;
  int flags = 0;
  const long item = HitTest(point, flags);  // item-area coordinates, as the mouse reports them
  if (item < 0 || !(flags & wxLIST_HITTEST_ONITEM)) return std::nullopt;
  tipItem_ = item;
  return MakeListTip(source_->GetItemTip(item));
}

void CListCtrlEx::OnMotion(wxMouseEvent& event) {
  event.Skip();
  wxWindow* area = ItemArea();
  const long before = tipItem_;
  const std::optional<ListTip> tip = TipAt(event.GetPosition());
  if (!tip) {
    tipItem_ = -1;
    area->UnsetToolTip();
    return;
  }
  if (before == tipItem_ && area->GetToolTip()) return;
  // GTK wraps long tips by itself; a short one stays on one line.
  area->SetToolTip(tip->text);
}

std::unique_ptr<wxImageList> CheckBoxImages(wxWindow* list) {
  const wxSize size = wxRendererNative::Get().GetCheckBoxSize(list);
  auto images = std::make_unique<wxImageList>(size.x, size.y, true, 2);
  for (const bool ticked : {false, true}) {
    wxBitmap bitmap(size.x, size.y);
    {
      wxMemoryDC dc(bitmap);
      dc.SetBackground(wxBrush(list->GetBackgroundColour()));
      dc.Clear();
      wxRendererNative::Get().DrawCheckBox(list, dc, wxRect(size), ticked ? int{wxCONTROL_CHECKED} : 0);
    }
    bitmap.SetMask(new wxMask(bitmap, list->GetBackgroundColour()));
    images->Add(bitmap);
  }
  return images;
}

}  // namespace lumavist::ui
